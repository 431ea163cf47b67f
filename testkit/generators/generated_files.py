"""Writing of files that build steps generate."""


def write_if_changed(path, data):
    """Writes data to path unless the file already holds exactly it, so that
    an unchanged output keeps its time and rebuilds nothing after it."""
    try:
        with open(path, "rb") as f:
            if f.read() == data:
                return
    except OSError:
        pass
    with open(path, "wb") as f:
        f.write(data)

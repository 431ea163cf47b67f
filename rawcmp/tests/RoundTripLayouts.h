// The raw-file layouts of the round trips: every layout the development
// library reads, as descriptions for the raw-file generator.  The pictures
// are small (24 x 10 and 12 x 5 samples); the develop round trip lays the
// same layouts over the develop sample (a section cut short ends as many
// bytes before the end of its plane there; a longer section's length word
// and the bytes behind it are taken as they are).
#pragma once

#include <string>
#include <vector>

namespace cmptest {

struct Layout {
    const char* name;
    std::string description;
};

inline const char kLayoutPicture[] = R"(
[planeset 1]
width = 24
height = 10
samples = random 11
max = 63
[planeset 2]
width = 12
height = 5
samples = random 12
max = 63
)";

// The two-plane-set picture with `set1` and `set2` added to the plane sets and
// `rest` (further sections) behind them.
inline std::string layoutPicture(const std::string& set1, const std::string& set2, const std::string& rest = "") {
    std::string d = kLayoutPicture;
    d.insert(d.find("[planeset 2]"), set1);
    return d + set2 + rest;
}

inline std::vector<Layout> layouts() {
    return {
        {"0200 header, one plane set", "version = 0200\n[planeset 1]\nwidth = 24\nheight = 10\nsamples = random 11\nmax = 63\n"},
        {"one plane set", "[planeset 1]\nwidth = 24\nheight = 10\nsamples = random 11\nmax = 63\n"},
        {"two plane sets", layoutPicture("", "")},
        {"strided", layoutPicture("layout = strided\nblock = 64\nstride = 100\n", "layout = strided\nblock = 30\nstride = 31\n")},
        {"sparse strided, one plane set",
         "[planeset 1]\nwidth = 24\nheight = 10\nsamples = random 3\nmax = 63\nlayout = strided\nblock = 16\nstride = 64\n"},
        {"interleaved", layoutPicture("layout = interleaved\nblock = 48\nstride = 240\n", "")},
        {"paired plane sets", layoutPicture("layout = strided\nblock = 48\nstride = 80\n", "layout = paired\nblock = 24\nstride = 80\n")},
        {"compressed", layoutPicture("encoding = bzip2\n", "encoding = bzip2\n")},
        {"compressed and strided", layoutPicture("encoding = bzip2\nlayout = strided\nblock = 32\nstride = 50\n", "encoding = bzip2\n")},
        {"only plane set 2 compressed", layoutPicture("", "encoding = bzip2\n")},
        {"second CFA header without its length", layoutPicture("", "", "[broken]\nrecords2_length = 0\n")},
        // Sections that are not one plane: the reader fills the missing rows
        // (here from the middle of a row on) with zeros, and leaves the bytes
        // past the plane unused.
        {"section shorter than the plane", layoutPicture("section_bytes = 300\n", "")},
        {"section longer than the plane",
         "[planeset 1]\nwidth = 24\nheight = 10\nsamples = random 11\nmax = 63\n"
         "[broken]\ndata1_length = 12000\ntrailing = 12000\n"},
    };
}

}  // namespace cmptest

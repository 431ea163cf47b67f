#!/usr/bin/env python3
"""Writes the light converter's resource script from the full converter's.

    LightResources.py OUTPUT --window MainWindow.rc --strings ConverterStrings.rc
                      --views ViewStrings.rc

The window's resources (icon, splash picture, About box) are taken from the
full converter's script with the light product name.  The string tables are
the full converter's program strings and the views' strings the light window
uses, with the light product name, the light edition's own texts put in and
the full edition's busy lock and message left out; then one table per
language, from the full converter's table of that language where the light
edition has no text of its own.  Texts without a translation keep their
English wording; Spanish and Chinese leave out the framework messages they do
not carry.
"""
import argparse
import re
import sys

FULL_NAME = "DARVENTO EX"
LIGHT_NAME = "DARVENTO LE"

# The views' strings the light window shows: its title, the queue's column
# captions and the single button's two captions.
VIEW_IDS = {1065, 1354, 1355, 1371, 1497}
# Ids of the full edition that the light one has at other ids (busy message
# 1528 -> 1526, busy lock 1579 -> 1578).
DROPPED = {1528, 1579}

# The light edition's own texts, as resource-script literals.
LIGHT = {
    101: '"Convert a CCD-RAW file into Exif-TIFF(RGB)"',
    102: '"Save CCD-RAW as Exif-TIFF"',
    103: '"CATEGORY=EXTENSION"',
    104: '"EXTENSION=QVR"',
    105: '"PROCESS_TYPE=MULTI"',
    106: '"WIZARD=OFF"',
    107: '"CONTEXTMENU=PRIMARY"',
    200: '"DARVENTO LE"',
    201: '"Save CCD-RAW as Exif-TIFF"',
    202: '"Save CCD-RAW as Exif-TIFF"',
    203: '"Save CCD-RAW as Exif-TIFF"',
    204: '"Convert a CCD-RAW file into Exif-TIFF(RGB)"',
    205: '"3072"',
    206: '"E"',
    207: '"QVR"',
    208: '"M"',
    212: '"vexlite\\\\INDEX.HTM"',
    213: '"How to Use DARVENTO LE"',
    1065: '"DARVENTO LE"',
    1320: '"Use ICC profile setting of monitor/ About DARVENTO LE (&A)/"',
    1325: '"About DARVENTO LE"',
    1326: '"4B4E04F0-172D-30e8-50D0-63C7E65B649C"',
    1330: '"DARVENTO LE"',
    1331: '"DARVENTO LE\\\\DefaultIcon"',
    1332: '"DARVENTO LE\\\\shell\\\\open\\\\command"',
    1333: '"DARVENTO LE\\\\shell\\\\open\\\\ddeexec"',
    1334: '"DARVENTO LE\\\\shell\\\\open\\\\ddeexec\\\\application"',
    1337: '"QUORIVAN DARVENTO LE Ver.3.0"',
    1347: '"Specify the CCD-RAW files to be extracted."',
    1348: '"Push the ""Convert all"" button."',
    1371: '"Convert all"',
    1497: '"Cancel"',
    1526: '"2%DARVENTO LE%Not available because a tool of Selvane-Tool2 is using it."',
    1578: '"Global\\\\{3C61E0A2-7B19-4D58-9E04-B2F6A1D8C357}"',
}

# (name, LANGUAGE statement, translations, ids left out)
SPANISH_ABSENT = set(range(1140, 1152)) | set(range(1200, 1204)) | {1300, 1310, 1311, 1556, 1561}
CHINESE_ABSENT = (set(range(1001, 1040)) | set(range(1120, 1152)) | set(range(1200, 1204)) |
                  {1300, 1310, 1311, 1372, 1498, 1560, 1565, 1573, 1577})

GERMAN = {
    101: '"CCD-RAW-Datei in Exif-TIFF(RGB) umwandeln"',
    102: '"CCD-RAW als Exif-TIFF speichern"',
    201: '"CCD-RAW als Exif-TIFF speichern"',
    202: '"CCD-RAW als Exif-TIFF speichern"',
    203: '"CCD-RAW als Exif-TIFF speichern"',
    204: '"CCD-RAW-Datei in Exif-TIFF(RGB) umwandeln"',
    213: '"Anleitung zu DARVENTO LE"',
    1320: '"ICC-Profil des Monitors verwenden/ Info zu DARVENTO LE (&A)/"',
    1325: '"Info zu DARVENTO LE"',
    1340: '"CCD-RAW-Dateien werden umgewandelt. (%d/%d) (%d%%)"',
    1341: '"Gesamtfortschritt : %d%%"',
    1347: '"Geben Sie die CCD-RAW-Dateien an, die umgewandelt werden sollen."',
    1348: '"Klicken Sie auf ""Alle umwandeln""."',
    1349: '"Fertig."',
    1354: '"Quelldatei"',
    1355: '"Ausgabedatei"',
    1371: '"Alle umwandeln"',
    1497: '"Abbrechen"',
    1526: '"2%DARVENTO LE%Nicht verfügbar, weil ein Programm von Selvane-Tool2 es verwendet."',
}
FRENCH = {
    101: '"Convertir un fichier CCD-RAW en Exif-TIFF(RVB)"',
    102: '"Enregistrer le CCD-RAW en Exif-TIFF"',
    201: '"Enregistrer le CCD-RAW en Exif-TIFF"',
    202: '"Enregistrer le CCD-RAW en Exif-TIFF"',
    203: '"Enregistrer le CCD-RAW en Exif-TIFF"',
    204: '"Convertir un fichier CCD-RAW en Exif-TIFF(RVB)"',
    213: '"Utilisation de DARVENTO LE"',
    1320: '"Utiliser le profil ICC du moniteur/ A propos de DARVENTO LE (&A)/"',
    1325: '"A propos de DARVENTO LE"',
    1340: '"Conversion des fichiers CCD-RAW. (%d/%d) (%d%%)"',
    1341: '"Progression totale : %d%%"',
    1347: '"Indiquez les fichiers CCD-RAW à convertir."',
    1348: '"Cliquez sur ""Tout convertir""."',
    1349: '"Terminé."',
    1354: '"Fichier source"',
    1355: '"Fichier de sortie"',
    1371: '"Tout convertir"',
    1497: '"Annuler"',
    1526: '"2%DARVENTO LE%Indisponible : un outil de Selvane-Tool2 l\'utilise."',
}
JAPANESE = {
    101: '"CCD-RAWファイルをExif-TIFF(RGB)に変換します"',
    102: '"CCD-RAWをExif-TIFFで保存"',
    201: '"CCD-RAWをExif-TIFFで保存"',
    202: '"CCD-RAWをExif-TIFFで保存"',
    203: '"CCD-RAWをExif-TIFFで保存"',
    204: '"CCD-RAWファイルをExif-TIFF(RGB)に変換します"',
    213: '"DARVENTO LE の使い方"',
    1320: '"モニタのICCプロファイル設定を使用/ DARVENTO LE のバージョン情報 (&A)/"',
    1325: '"DARVENTO LE のバージョン情報"',
    1340: '"CCD-RAWファイルを変換しています。 (%d/%d) (%d%%)"',
    1341: '"全体の進行状況 : %d%%"',
    1347: '"変換するCCD-RAWファイルを指定してください。"',
    1348: '"「すべて変換」ボタンを押してください。"',
    1349: '"完了しました。"',
    1354: '"変換元ファイル名"',
    1355: '"出力ファイル名"',
    1371: '"すべて変換"',
    1497: '"キャンセル"',
    1526: '"2%DARVENTO LE%Selvane-Tool2 のツールが使用中のため使用できません。"',
}
SPANISH = {
    101: '"Convertir un archivo CCD-RAW en Exif-TIFF(RGB)"',
    102: '"Guardar CCD-RAW como Exif-TIFF"',
    201: '"Guardar CCD-RAW como Exif-TIFF"',
    202: '"Guardar CCD-RAW como Exif-TIFF"',
    203: '"Guardar CCD-RAW como Exif-TIFF"',
    204: '"Convertir un archivo CCD-RAW en Exif-TIFF(RGB)"',
    213: '"Uso de DARVENTO LE"',
    1320: '"Usar el perfil ICC del monitor/ Acerca de DARVENTO LE (&A)/"',
    1325: '"Acerca de DARVENTO LE"',
    1340: '"Convirtiendo archivos CCD-RAW. (%d/%d) (%d%%)"',
    1341: '"Progreso total : %d%%"',
    1347: '"Indique los archivos CCD-RAW que desea convertir."',
    1348: '"Pulse el botón ""Convertir todo""."',
    1349: '"Terminado."',
    1354: '"Archivo de origen"',
    1355: '"Archivo de salida"',
    1371: '"Convertir todo"',
    1497: '"Cancelar"',
    1526: '"2%DARVENTO LE%No disponible porque una herramienta de Selvane-Tool2 lo está usando."',
}
CHINESE = {
    101: '"将 CCD-RAW 文件转换为 Exif-TIFF(RGB)"',
    102: '"将 CCD-RAW 保存为 Exif-TIFF"',
    201: '"将 CCD-RAW 保存为 Exif-TIFF"',
    202: '"将 CCD-RAW 保存为 Exif-TIFF"',
    203: '"将 CCD-RAW 保存为 Exif-TIFF"',
    204: '"将 CCD-RAW 文件转换为 Exif-TIFF(RGB)"',
    213: '"DARVENTO LE 使用说明"',
    1320: '"使用显示器的 ICC 配置文件设置/ 关于 DARVENTO LE (&A)/"',
    1325: '"关于 DARVENTO LE"',
    1340: '"正在转换 CCD-RAW 文件。 (%d/%d) (%d%%)"',
    1341: '"总进度 : %d%%"',
    1347: '"请指定要转换的 CCD-RAW 文件。"',
    1348: '"请按“全部转换”按钮。"',
    1349: '"已完成。"',
    1354: '"源文件名"',
    1355: '"输出文件名"',
    1371: '"全部转换"',
    1497: '"取消"',
    1526: '"2%DARVENTO LE%Selvane-Tool2 的工具正在使用，因此无法使用。"',
}

LANGUAGES = [
    ("German", "LANGUAGE 0x07, 0x01", GERMAN, set()),
    ("English", "LANGUAGE 0x09, 0x01", {}, set()),
    ("French", "LANGUAGE 0x0C, 0x01", FRENCH, set()),
    ("Japanese", "LANGUAGE 0x11, 0x01", JAPANESE, set()),
    ("Spanish (traditional sort)", "LANGUAGE 0x0A, 0x01", SPANISH, SPANISH_ABSENT),
    ("Spanish (Mexico)", "LANGUAGE 0x0A, 0x02", SPANISH, SPANISH_ABSENT),
    ("Spanish (modern sort)", "LANGUAGE 0x0A, 0x03", SPANISH, SPANISH_ABSENT),
    ("Chinese (simplified)", "LANGUAGE 0x04, 0x02", CHINESE, CHINESE_ABSENT),
]

ENTRY = re.compile(r'^\s*(\d+)\s+("(?:[^"]|"")*")\s*$')


LANGUAGE_LINE = re.compile(r'^\s*LANGUAGE\s+(0x[0-9A-Fa-f]+)\s*,\s*(0x[0-9A-Fa-f]+)')
ENGLISH = (0x09, 0x01)


def split_script(path):
    """The script's lines outside its string tables, and its entries by
    language ((primary, sub) -> {id: literal})."""
    rest, entries = [], {}
    inside = None
    language = ENGLISH
    with open(path, encoding="utf-8") as f:
        for line in f:
            stripped = line.strip()
            match = LANGUAGE_LINE.match(line)
            if inside is None and match:
                language = (int(match.group(1), 16), int(match.group(2), 16))
            if inside is None and stripped == "STRINGTABLE":
                inside = "head"
                continue
            if inside == "head":
                if stripped == "BEGIN":
                    inside = "body"
                continue
            if inside == "body":
                if stripped == "END":
                    inside = None
                    continue
                match = ENTRY.match(line)
                if not match:
                    sys.exit(f"{path}: cannot read string entry: {line.rstrip()}")
                number = int(match.group(1))
                table = entries.setdefault(language, {})
                if number in table:
                    sys.exit(f"{path}: id {number} twice")
                table[number] = match.group(2)
                continue
            rest.append(line)
    return rest, entries


def light_name(text):
    return text.replace(FULL_NAME, LIGHT_NAME)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("output")
    parser.add_argument("--window", required=True)
    parser.add_argument("--strings", required=True, nargs="+")
    parser.add_argument("--views", required=True)
    args = parser.parse_args()

    # The full converter's texts by language; the light edition's own
    # texts above take precedence over them.
    window_rest, tables = split_script(args.window)
    scripts = [(path, split_script(path)[1]) for path in args.strings]
    for path, entries in scripts:
        for language, table in entries.items():
            merged = tables.setdefault(language, {})
            for number, text in table.items():
                if number in merged:
                    sys.exit(f"{path}: id {number} defined twice")
                merged[number] = text
    _, views = split_script(args.views)
    for language, table in views.items():
        merged = tables.setdefault(language, {})
        for number in VIEW_IDS:
            if number in table:
                merged[number] = table[number]
    english = tables.get(ENGLISH, {})
    for number in VIEW_IDS:
        if number not in english:
            sys.exit(f"{args.views}: the light window's string {number} is missing")
    full = {language: {n: light_name(t) for n, t in table.items() if n not in DROPPED}
            for language, table in tables.items()}
    english = full.get(ENGLISH, {})
    english.update(LIGHT)

    out = ["// Made by LightResources.py from the full converter's scripts; do not edit.\n",
           "#pragma code_page(65001)\n"]
    # The window's resources: everything but the string tables.
    out += [light_name(line) for line in window_rest]
    for name, language, translated, absent in LANGUAGES:
        match = LANGUAGE_LINE.match(language)
        carried = full.get((int(match.group(1), 16), int(match.group(2), 16)), {})
        out.append(f"\n// {name}\n{language}\n\nSTRINGTABLE\nBEGIN\n")
        for number in sorted(english):
            if number in absent:
                continue
            # The light edition's own texts (its names and ids) before the
            # full edition's translations of the same ids.
            own = translated.get(number, LIGHT.get(number))
            text = own if own is not None else carried.get(number, english[number])
            out.append(f"    {number} {text}\n")
        out.append("END\n")
    with open(args.output, "w", encoding="utf-8") as f:
        f.writelines(out)


if __name__ == "__main__":
    main()

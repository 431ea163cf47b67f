// The views' resources as the program carries them: every caption, label and
// status text with its exact text (blanks kept), the pictures' sizes, and the
// icons and cursors.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <string>

#include "ViewStringTable.h"

namespace converter::views::test {
namespace {

HMODULE program() { return GetModuleHandleA(nullptr); }

TEST(ViewResources, EveryStringHasItsExactText) {
    for (const ViewString& s : kViewStrings) {
        char text[512] = "";
        const int n = LoadStringA(program(), static_cast<UINT>(s.id), text, sizeof text);
        EXPECT_EQ(std::string(text, static_cast<std::size_t>(n)), s.text) << s.id;
        // Nothing at id + 1000 comes first when a label loads the id.
        EXPECT_EQ(LoadStringA(program(), static_cast<UINT>(s.id + 1000), text, sizeof text), 0) << s.id;
    }
}

TEST(ViewResources, BitmapsHaveTheirSizes) {
    const struct {
        int id, width, height;
    } cases[] = {{156, 11, 155}, {157, 155, 11}, {163, 164, 13}, {166, 23, 69},
                 {167, 23, 69},  {168, 23, 69},  {169, 23, 69},  {170, 23, 69}};
    for (const auto& c : cases) {
        HBITMAP bitmap = static_cast<HBITMAP>(LoadImageA(program(), MAKEINTRESOURCEA(c.id), IMAGE_BITMAP, 0, 0, 0));
        ASSERT_NE(bitmap, nullptr) << c.id;
        BITMAP info{};
        GetObjectA(bitmap, sizeof info, &info);
        EXPECT_EQ(info.bmWidth, c.width) << c.id;
        EXPECT_EQ(info.bmHeight, c.height) << c.id;
        DeleteObject(bitmap);
    }
}

TEST(ViewResources, IconsAndCursorsLoad) {
    for (int id : {149, 150}) {
        HICON icon = static_cast<HICON>(LoadImageA(program(), MAKEINTRESOURCEA(id), IMAGE_ICON, 0, 0, 0));
        EXPECT_NE(icon, nullptr) << id;
        if (icon) DestroyIcon(icon);
    }
    HICON pointer = static_cast<HICON>(LoadImageA(program(), MAKEINTRESOURCEA(150), IMAGE_ICON, 0, 0, 0));
    ICONINFO info{};
    ASSERT_TRUE(pointer && GetIconInfo(pointer, &info));
    BITMAP mask{};
    GetObjectA(info.hbmMask, sizeof mask, &mask);
    EXPECT_EQ(mask.bmWidth, 11);
    EXPECT_EQ(info.hbmColor, nullptr) << "monochrome";
    EXPECT_EQ(mask.bmHeight, 12) << "mask and image, 6 rows each";
    DeleteObject(info.hbmMask);
    DestroyIcon(pointer);
    for (int id : {171, 172, 173}) EXPECT_NE(LoadCursorA(program(), MAKEINTRESOURCEA(id)), nullptr) << id;
}

// The image an icon resource names, as the group directory picks it: its
// width, height and bits per pixel, or zeros.
struct IconImage {
    int width = 0, height = 0, bits = 0;
};
IconImage iconImage(const char* name) {
    IconImage result;
    HRSRC group = FindResourceA(program(), name, MAKEINTRESOURCEA(14));  // RT_GROUP_ICON
    if (!group) return result;
    auto* directory = static_cast<BYTE*>(LockResource(LoadResource(program(), group)));
    const int id = LookupIconIdFromDirectoryEx(directory, TRUE, 0, 0, LR_DEFAULTCOLOR);
    HRSRC image = FindResourceA(program(), MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(3));  // RT_ICON
    if (!image || SizeofResource(program(), image) < sizeof(BITMAPINFOHEADER)) return result;
    const auto* header = static_cast<const BITMAPINFOHEADER*>(LockResource(LoadResource(program(), image)));
    result.width = header->biWidth;
    result.height = header->biHeight / 2;  // image and mask
    result.bits = header->biBitCount;
    return result;
}

// The program's own icon and the views' icons live in separate scripts; each
// keeps its own image in the program.
TEST(ViewResources, EachIconShowsItsOwnImage) {
    const struct {
        const char* name;
        int width, height, bits;
    } cases[] = {{"APPL", 32, 32, 4}, {MAKEINTRESOURCEA(149), 16, 16, 1}, {MAKEINTRESOURCEA(150), 11, 6, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(IS_INTRESOURCE(c.name) ? std::to_string(reinterpret_cast<std::uintptr_t>(c.name)) : c.name);
        const IconImage image = iconImage(c.name);
        EXPECT_EQ(image.width, c.width);
        EXPECT_EQ(image.height, c.height);
        EXPECT_EQ(image.bits, c.bits);
    }
}

}  // namespace
}  // namespace converter::views::test

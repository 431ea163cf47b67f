// The check that a window's ground leaves the erase message's device context
// as it found it: that context is the one the following paint draws with.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <functional>

#include "Colour.h"
#include "GC.h"
#include "RecordingRoot.h"

namespace frameworktest {

// Gives `root` a ground that clips, moves the origin and changes the
// background colour, has `erase` send WM_ERASEBKGND with a memory context of
// known state, and checks that the message is answered as erased and that
// the context comes back in that state.
inline void expectGroundLeavesEraseContext(RecordingRoot& root, const std::function<LRESULT(HDC)>& erase) {
    root.erases = true;
    root.onBackground = [](framework::GC& gc) {
        gc.excludeClip(framework::Rectangle(0, 0, 10, 10));
        gc.translate(framework::Point(3, 4));
        gc.setBackground(framework::Colour(0x123456));
    };
    HDC dc = CreateCompatibleDC(nullptr);
    ASSERT_NE(dc, nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, 32, 32);
    HGDIOBJ old = SelectObject(dc, bitmap);
    SetBkColor(dc, RGB(1, 2, 3));
    EXPECT_EQ(erase(dc), 1);
    HRGN clip = CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(GetClipRgn(dc, clip), 0) << "a clip region was left in the context";
    DeleteObject(clip);
    POINT origin{-1, -1};
    GetViewportOrgEx(dc, &origin);
    EXPECT_EQ(origin.x, 0);
    EXPECT_EQ(origin.y, 0);
    EXPECT_EQ(GetBkColor(dc), RGB(1, 2, 3));
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
}

}  // namespace frameworktest

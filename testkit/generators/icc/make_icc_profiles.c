/* Writes the ICC profiles used by test fixtures into a folder:
 *   srgb.icc       sRGB IEC61966-2.1
 *   adobergb.icc   Adobe RGB (1998) primaries, gamma 563/256
 *   pellora18.icc  an RGB space with gamma 1.8
 *   large.icc      an RGB profile with long tabulated curves, larger than one
 *                  JPEG APP2 segment can carry (65,519 bytes of profile data)
 * A native program on LittleCMS; run at build time. */
#include <lcms2.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int describe(cmsHPROFILE p, const char* text) {
    cmsMLU* mlu = cmsMLUalloc(NULL, 1);
    int ok = mlu && cmsMLUsetASCII(mlu, "en", "US", text) && cmsWriteTag(p, cmsSigProfileDescriptionTag, mlu);
    cmsMLU* copyright = cmsMLUalloc(NULL, 1);
    ok = ok && copyright && cmsMLUsetASCII(copyright, "en", "US", "No copyright, test data") &&
         cmsWriteTag(p, cmsSigCopyrightTag, copyright);
    if (mlu) cmsMLUfree(mlu);
    if (copyright) cmsMLUfree(copyright);
    return ok;
}

/* prim holds the x,y chromaticities of red, green and blue in that order, each given luminance Y
   1.0 beside the white point; a NULL result is reported by save. */
static cmsHPROFILE rgb(double wx, double wy, const double prim[6], cmsToneCurve* curves[3]) {
    cmsCIExyY white = {wx, wy, 1.0};
    cmsCIExyYTRIPLE p = {{prim[0], prim[1], 1.0}, {prim[2], prim[3], 1.0}, {prim[4], prim[5], 1.0}};
    return cmsCreateRGBProfile(&white, &p, curves);
}

/* Tags and writes the profile, closes it, then reopens the file to check it holds at least minSize
   bytes; returns 1 on success, 0 after printing why. */
static int save(cmsHPROFILE p, const char* dir, const char* name, const char* text, long minSize) {
    char path[4096];
    snprintf(path, sizeof path, "%s/%s", dir, name);
    if (!p || !describe(p, text) || !cmsSaveProfileToFile(p, path)) {
        fprintf(stderr, "cannot write %s\n", path);
        return 0;
    }
    cmsCloseProfile(p);
    FILE* f = fopen(path, "rb");
    long size = -1;
    /* If the file cannot be opened or seeked, size stays -1 and fails any check with minSize of 0
       or more. */
    if (f && fseek(f, 0, SEEK_END) == 0) size = ftell(f);
    if (f) fclose(f);
    if (size < minSize) {
        fprintf(stderr, "%s has %ld bytes, expected at least %ld\n", path, size, minSize);
        return 0;
    }
    return 1;
}

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: make_icc_profiles FOLDER\n");
        return 2;
    }
    const char* dir = argv[1];
    int ok = 1;

    /* minSize 1 only checks that the file is not empty. */
    ok &= save(cmsCreate_sRGBProfile(), dir, "srgb.icc", "sRGB IEC61966-2.1", 1);

    const double adobe[6] = {0.64, 0.33, 0.21, 0.71, 0.15, 0.06};
    /* 563/256 is 2.19921875; one curve object serves all three channels. */
    cmsToneCurve* g22 = cmsBuildGamma(NULL, 563.0 / 256.0);
    cmsToneCurve* c22[3] = {g22, g22, g22};
    ok &= save(rgb(0.3127, 0.3290, adobe, c22), dir, "adobergb.icc", "QUORIVAN Adobe RGB (1998)", 1);
    cmsFreeToneCurve(g22);

    const double pellora[6] = {0.625, 0.340, 0.280, 0.595, 0.155, 0.070};
    cmsToneCurve* g18 = cmsBuildGamma(NULL, 1.8);
    cmsToneCurve* c18[3] = {g18, g18, g18};
    ok &= save(rgb(0.3127, 0.3290, pellora, c18), dir, "pellora18.icc", "QUORIVAN Pellora RGB 1.8", 1);
    cmsFreeToneCurve(g18);

    /* Three different tabulated curves of 12,000 entries: about 72 KB. */
    enum { kEntries = 12000 };
    /* static keeps the 3 x 12,000 16-bit entries (72,000 bytes) off the stack. */
    static cmsUInt16Number table[3][kEntries];
    cmsToneCurve* tab[3];
    for (int c = 0; c < 3; ++c) {
        for (int i = 0; i < kEntries; ++i) {
            double x = (double)i / (kEntries - 1);
            /* At x = 1 every channel gives 1.0, e.g. c = 2: 1.1 - 0.1 = 1.0, so the top entry is
               65535; the clamp guards rounding. */
            double y = x * x * (1.0 + 0.05 * c) - 0.05 * c * x * x * x;
            if (y > 1.0) y = 1.0;
            table[c][i] = (cmsUInt16Number)(y * 65535.0 + 0.5);
        }
        tab[c] = cmsBuildTabulatedToneCurve16(NULL, kEntries, table[c]);
    }
    /* 65520 is one byte more than the 65,519 bytes a single APP2 segment carries. */
    ok &= save(rgb(0.3127, 0.3290, adobe, tab), dir, "large.icc", "Large test profile", 65520);
    for (int c = 0; c < 3; ++c) cmsFreeToneCurve(tab[c]);

    /* ok &= lets every profile be attempted before one failure sets exit status 1. */
    return ok ? 0 : 1;
}

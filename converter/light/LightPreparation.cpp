// The light edition's preparation of a raw file's library: no output-format
// dialog, every file in sRGB (colour space 3).  Library calls are made under
// the library call lock; messages run on the user-interface thread while
// this thread waits, never under the lock.
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "File.h"
#include "LightBinding.h"
#include "core/app/ApplicationVexlor.h"
#include "core/binding/LibraryCallLock.h"
#include "core/model/PreparationMessages.h"
#include "core/binding/RawDevelopContext.h"
#include "core/common/ConverterAlerts.h"
#include "core/model/ModelVexlor.h"

namespace light {

namespace {

using converter::LibraryCallLock;
using converter::RawDevelopContext;

// Bytes of one parameter-file entry text.
constexpr std::size_t kEntryBytes = 256;

[[noreturn]] void failWith(std::int16_t code) { throw code; }

// The library's parameter-file entries, each compared with the named colour
// spaces 1-5: bit (index - 1) set for every name some entry holds exactly.
// A library failure goes through the model's message and its id is thrown.
unsigned namedSpaces(RawDevelopContext& binding, converter::ModelVexlor* model) {
    std::int32_t count = 0;
    std::int16_t result;
    {
        LibraryCallLock::Held calls;
        result = binding.countParameterEntries(&count);
    }
    if (result != 0) failWith(converter::modelMessage(model, result));
    // count x 256 bytes, reckoned in 64 bits: a count no buffer can hold is
    // the memory failure it would be.
    const std::uint64_t bytes = count < 0 ? UINT64_MAX : std::uint64_t(count) * kEntryBytes;
    std::vector<char> texts;
    try {
        if (bytes > SIZE_MAX / 2) throw std::bad_alloc();
        // At least one slot, so the library never writes into none.
        texts.assign(bytes ? static_cast<std::size_t>(bytes) : kEntryBytes, 0);
    } catch (const std::bad_alloc&) {
        failWith(converter::modelMessage(model, -2));
    }
    {
        LibraryCallLock::Held calls;
        result = binding.readParameterEntries(texts.data());
    }
    if (result != 0) failWith(converter::modelMessage(model, result));
    unsigned mask = 0;
    for (std::int32_t i = 0; i < count; ++i) {
        const char* slot = texts.data() + std::size_t(i) * kEntryBytes;
        const std::string text(slot, strnlen(slot, kEntryBytes));
        for (int space = 1; space <= 5; ++space)
            if (text == RawDevelopContext::colourSpaceText(space)) mask |= 1u << (space - 1);
    }
    return mask;
}

}  // namespace

std::int16_t prepareLibraryWithoutDialog(converter::ApplicationVexlor& application, framework::File* rawFile) {
    RawDevelopContext* binding = RawDevelopContext::instance();
    if (!binding || !rawFile) failWith(-1);
    converter::ModelVexlor* model = application.model();
    const std::string path = converter::pathOf(rawFile) ? converter::pathOf(rawFile) : "";
    const std::string fileName = rawFile->name() ? rawFile->name() : "";
    // The file cannot be used: said with its name; a library that was bound
    // for it goes.
    const auto unsupported = [&]() {
        {
            LibraryCallLock::Held calls;
            binding->unloadLibrary();
        }
        converter::alertOnUi(model, converter::kMsgUnsupportedFile, fileName);
        failWith(static_cast<std::int16_t>(converter::kMsgUnsupportedFile));
    };

    // 1-4: the file's library, bound and checked against the file.
    int selected, bound = 0, compared = 0;
    {
        LibraryCallLock::Held calls;
        binding->unloadLibrary();
        selected = binding->selectLibraryForFile(path.c_str());
        if (selected == 0) bound = binding->bindLibrary();
        if (selected == 0 && bound == 0) compared = binding->compareLibraryForFile(path.c_str());
    }
    if (selected != 0 || bound != 0 || compared != 0) unsupported();

    // 5: the library must offer the sRGB set the light edition converts
    // with: named among its parameter entries, or opening for it.
    if (binding->hasEntryCount() && binding->hasEntryList()) {
        if (!(namedSpaces(*binding, model) & (1u << (kSrgbSpace - 1)))) unsupported();
    } else {
        std::int16_t opened;
        {
            LibraryCallLock::Held calls;
            opened = binding->selectColourSpace(kSrgbSpace);
            if (opened == 0) binding->endSession();
        }
        if (opened != 0) unsupported();
    }

    // 6
    application.setColourSpace(kSrgbSpace);
    application.setUseMonitorProfile(false);
    application.setFormatChosen(true);

    // 7, 8: opened for good and its parameters loaded.
    std::int16_t opened;
    {
        LibraryCallLock::Held calls;
        opened = binding->selectColourSpace(kSrgbSpace);
    }
    if (opened != 0) failWith(converter::modelMessage(model, opened));
    int loaded;
    {
        LibraryCallLock::Held calls;
        loaded = binding->loadLibraryParameters();
    }
    // The binding has shown its message already.
    if (loaded != 0) failWith(static_cast<std::int16_t>(loaded));

    // 9: queued files no library serves leave, from the last to the second.
    if (model) {
        framework::RefArray<toolkit::Medium> queued;
        model->snapshotQueue(queued);
        for (int i = queued.count() - 1; i >= 1; --i) {
            toolkit::Medium* medium = queued.at(i).get();
            const char* mediumPath = converter::pathOf(medium ? medium->file() : nullptr);
            bool named;
            {
                LibraryCallLock::Held calls;
                named = mediumPath && binding->libraryNameForFile(mediumPath);
            }
            if (named) continue;
            converter::alertOnUi(model, converter::kMsgUnsupportedFile, medium && medium->name() ? medium->name() : "");
            model->removeQueuedEntry(medium);
            if (model->entryCount() == 0) {
                LibraryCallLock::Held calls;
                binding->unloadLibrary();
            }
        }
        model->releaseSnapshot(queued);
    }
    return 0;
}

}  // namespace light

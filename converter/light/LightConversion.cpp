// The light edition's conversion of a queued raw file (see LightConversion.h).
#include "LightConversion.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "AnsiText.h"
#include "File.h"
#include "LibraryMessages.h"
#include "Medium.h"
#include "Result.h"
#include "WinFile.h"
#include "core/app/ApplicationVexlor.h"
#include "core/binding/LibraryCallLock.h"
#include "core/model/PreparationMessages.h"
#include "core/binding/RawDevelopContext.h"
#include "core/common/ConverterAlerts.h"
#include "core/model/ModelVexlor.h"
#include "core/workers/ThreadPreview.h"
#include "core/workers/UiThreadCalls.h"

namespace light {

namespace {

using converter::LibraryCallLock;
using converter::ModelVexlor;
using converter::RawDevelopContext;
namespace entry_state = converter::entry_state;

constexpr int kHighestNumber = 9999;
// The descriptor's resolution: 72 dots per inch both ways, as 72/1.
constexpr std::uint32_t kDotsPerInch = 72;

HANDLE workerQuitEvent() {
    converter::ThreadPreview* worker = converter::ThreadPreview::instance();
    return worker ? worker->quitEvent() : nullptr;
}

// The model's message for `code`, shown from the user-interface thread: its
// id (the id alone when it could not be shown).
std::int16_t showOnUi(ModelVexlor& model, int code) {
    std::int16_t shown = 0;
    ModelVexlor* target = &model;
    if (!converter::UiThreadCalls::call([target, code, &shown] { shown = target->showMessage(code); },
                                        workerQuitEvent()))
        shown = 0;
    return shown ? shown : static_cast<std::int16_t>(ModelVexlor::messageFor(code));
}

// The entry failed with `code`: its message shown, state 8, the id answered.
std::int16_t fail(ModelVexlor& model, toolkit::Medium& entry, int code) {
    const std::int16_t shown = showOnUi(model, code);
    entry.setState(entry_state::kFailed);
    return shown;
}

std::string softwareText() {
    char text[256] = {};
    converter::loadMessageText(converter::kSoftwareText, text, sizeof text);
    return text;
}

}  // namespace

std::int16_t makeTifName(ModelVexlor& model, char* out, std::size_t capacity, const char* source) {
    if (out && capacity > 0) out[0] = 0;
    const char* whole = source ? source : "";
    const int cut = toolkit::findLastAnsi(whole, '\\');
    const std::string folder(whole, cut < 0 ? 0 : static_cast<std::size_t>(cut) + 1);
    std::string base(whole + folder.size());
    const int dot = toolkit::findLastAnsi(base.c_str(), '.');
    if (dot > 0) base.resize(static_cast<std::size_t>(dot));

    for (int n = 1; n <= kHighestNumber; ++n) {
        char number[16];
        std::snprintf(number, sizeof number, "_%d", n);
        const std::string name = base + number + ".TIF";
        model.setLastOutputName(name);
        const std::string path = folder + name;
        // A path that does not fit is no name at all (and longer numbers
        // fit even less).
        if (!out || path.size() >= capacity) return converter::kMsgNoOutputName;
        std::memcpy(out, path.c_str(), path.size() + 1);
        if (!ModelVexlor::fileMatches((folder + base + number + ".*").c_str())) return 0;
    }
    out[0] = 0;
    return converter::kMsgNoOutputName;
}

std::int16_t convertOneCall(const char* output, const char* software, KVQvrProgressFn callback) {
    RawDevelopContext* binding = RawDevelopContext::instance();
    if (!binding || !RawDevelopContext::isBound(converter::kMantaray) ||
        !RawDevelopContext::isBound(converter::kSazanami))
        return -1;
    rawdev::OutputDescriptor descriptor;
    std::memset(&descriptor, 0, sizeof descriptor);
    descriptor.path = output;
    if (software) std::memcpy(descriptor.software, software, strnlen(software, sizeof descriptor.software - 1));
    descriptor.xDenominator = 1;
    descriptor.xNumerator = kDotsPerInch;
    descriptor.yDenominator = 1;
    descriptor.yNumerator = kDotsPerInch;
    descriptor.format = rawdev::output::kTiff8;
    descriptor.reserved288 = 0;
    return binding->convertInOneCall(&descriptor, callback);
}

std::int16_t convertQueuedFile(ModelVexlor& model, framework::Object* entryObject) {
    const std::string software = softwareText();
    converter::ApplicationVexlor* application = converter::ApplicationVexlor::current();
    if (!application) throw -1;
    toolkit::Medium* entry = framework::lookupAs<toolkit::Medium>(entryObject, toolkit::Medium::image);
    if (!entry) return 0;
    RawDevelopContext* binding = RawDevelopContext::instance();
    if (!binding) throw -1;

    // The output's name beside the raw file, and the test that it can be
    // made there.
    framework::File* raw = entry->file();
    const char* fileName = raw ? raw->name() : nullptr;
    const std::string source = model.outputFolder() + (fileName ? fileName : "");
    char output[MAX_PATH] = {};
    std::int16_t code = makeTifName(model, output, sizeof output, source.c_str());
    if (code == 0) {
        try {
            code = model.testOutputWritable(output);
            if (code == 0) {
                auto* spec =
                    framework::lookupAs<framework::WinFile::Spec>(entry->sourceObject(), framework::WinFile::spec);
                if (!spec) throw -1;
                spec->setPath(output);
            }
        } catch (std::int16_t thrown) {
            code = thrown;
        } catch (int) {
            code = converter::kMsgNoOutputName;
        } catch (...) {
            code = converter::kMsgProcessAborted;
        }
    }
    if (code != 0) return fail(model, *entry, code);

    // No preview runs beside the conversion (the worker never waits for
    // its own).
    binding->setAbort(true);
    if (converter::ThreadPreview* worker = converter::ThreadPreview::instance()) worker->waitPreviewDone();
    binding->setInterrupt(false);
    ModelVexlor::conversionProgress(0);

    // The entry's own library, when another one (or none) is loaded: the
    // file of the check is then not open in it.
    const char* rawPath = converter::pathOf(raw);
    int compared;
    {
        LibraryCallLock::Held calls;
        compared = rawPath ? binding->compareLibraryForFile(rawPath) : 2;
    }
    if (compared != 0) {
        try {
            // The preparation shows its own message before it throws.
            if (const std::int16_t prepared = application->prepareLibraryWithoutDialog(raw)) throw prepared;
            std::int16_t opened;
            {
                LibraryCallLock::Held calls;
                opened = binding->openFile(rawPath);
            }
            if (opened != 0) return fail(model, *entry, model.conversionFailure(opened, output));
        } catch (std::int16_t thrown) {
            entry->setState(entry_state::kFailed);
            return thrown;
        } catch (...) {
            // Whatever else went wrong belongs to this file's library: the
            // entry fails and the run goes on with the next one.
            entry->setState(entry_state::kFailed);
            return 0;
        }
    }

    std::int16_t result;
    if (model.runStopRequested()) {
        // Stopped before the library was reached: ended as a stopped
        // conversion, with nothing written.
        result = rawdev::kCancelled;
    } else {
        LibraryCallLock::Held calls;
        result = convertOneCall(output, software.c_str(), ModelVexlor::conversionProgress);
    }
    if (result == 0) {
        if (model.hostListMode()) model.setConvertedCount(model.convertedCount() + 1);
        entry->setState(entry_state::kDone);
        auto* written = framework::lookupAs<framework::File>(entry->sourceObject(), framework::File::self);
        if (model.hostListMode()) {
            model.updateHostList(written, entry->rotation());
        } else {
            model.launchOutput(written);
        }
        return 0;
    }
    if (result == rawdev::kCancelled) {
        // Nothing of the output is left (the library removes its partial
        // file); the entry stays current.
        showOnUi(model, result);
        return rawdev::kCancelled;
    }
    const std::int16_t message = fail(model, *entry, model.conversionFailure(result, output));
    if (toolkit::isFatalMessage(message)) throw message;
    return message;
}

void conversionEnded(ModelVexlor& model) {
    if (RawDevelopContext* binding = RawDevelopContext::instance()) {
        LibraryCallLock::Held calls;
        binding->closeFile();
    }
    model.setOutputFolderFromEntry(nullptr);
}

}  // namespace light

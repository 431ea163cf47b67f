#include "LightEdition.h"

#include "ConvertButton.h"

namespace light {

namespace {

converter::EditionRecord makeLightEdition() {
    converter::EditionRecord record;
    record.productName = "DARVENTO LE";

    // Window, resources and the root view.
    record.dropOpensHostList = false;
    record.settingsPanels = false;
    record.refreshControls = refreshConvertButton;
    record.commandHook = performCommand;

    // Library binding, preparation and the registry settings.

    // Workers and conversion.

    return record;
}

}  // namespace

const converter::EditionRecord& lightEdition() {
    static const converter::EditionRecord record = makeLightEdition();
    return record;
}

}  // namespace light

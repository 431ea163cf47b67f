// The light edition's roads through the two workers, handed to the core by
// the edition record (LightEdition.cpp): the queue worker's step once an
// entry is current.  The development worker's block and rule are in
// LightDevelopParams.h.
//
// Threads: the queue worker's.
#pragma once

namespace converter {
class ModelVexlor;
}

namespace toolkit {
class Medium;
}

namespace light {

// The queue worker has made `entry` current: when `resetDue` (first time
// since the start or a finished run) the binding's current block goes back
// to the camera's settings; the output folder becomes the entry's; the
// status line says 1348 while an entry is current, else 1347.  No preview
// is shown.  Answers 0.
int entryMadeCurrent(converter::ModelVexlor& model, toolkit::Medium* entry, bool resetDue);

}  // namespace light

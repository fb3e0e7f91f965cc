#pragma once

// One run of a copy task: the shoot folders, the copy to every destination at once with retry
// passes, the wait for a lost destination, deleting the originals and the finish.

#include "copy/CopyTaskController.h"

class CopyRun {
public:
    static void launch(CopyTaskController &task, RunInputs inputs);
};

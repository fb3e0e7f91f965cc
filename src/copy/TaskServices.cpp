#include "copy/TaskServices.h"

TaskServices &TaskServices::defaults()
{
    static TaskServices services = [] {
        TaskServices made;
        made.clock = TaskClock::system();
        return made;
    }();
    return services;
}

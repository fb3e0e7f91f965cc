#pragma once

// The copy task's Lightroom step: the writer's after-copy operation with the environment it runs
// in. Returns at once unless the user-defaults Boolean "lightroomFeatureEnabled" is true.

#include "copy/TaskServices.h"
#include "lightroom/LightroomCatalogWriter.h"

class LightroomAfterCopyStep final : public LightroomStep {
public:
    explicit LightroomAfterCopyStep(LightroomCatalogWriter::Environment environment = {})
        : m_environment(std::move(environment))
    {
    }

    void afterCopy(CopyTaskController &task, const QUrl &shootFolder) override
    {
        LightroomCatalogWriter::afterCopy(task, shootFolder, m_environment);
    }

    void open(CopyTaskController &task, const QUrl &shootFolder) override
    {
        LightroomCatalogWriter::openInLightroom(task, shootFolder, m_environment);
    }

    const LightroomCatalogWriter::Environment &environment() const { return m_environment; }

private:
    LightroomCatalogWriter::Environment m_environment;
};

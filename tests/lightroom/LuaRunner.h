#pragma once

// Runs Lua 5.1 scripts the way the plug-in's host would load its files, for checks of the job
// files and the plug-in's own text.

#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

namespace luarunner {

// Runs `script` (the text of a Lua file) with the arguments; its standard output, or the failure.
inline testsupport::ProgramResult run(const QByteArray &script, const QStringList &arguments = {})
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("script.lua"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(script) != script.size())
        return {false, {}, QStringLiteral("could not write the script")};
    file.close();
    return testsupport::runProgram(QStringLiteral("lua5.1"), QStringList{path} + arguments);
}

// Loads a job file in an empty environment and prints every field, texts as hexadecimal bytes,
// so the test sees exactly what the plug-in gets.
inline const QByteArray jobDumper = R"lua(
local chunk = assert(loadfile(arg[1]))
setfenv(chunk, {})
local job = chunk()
assert(type(job) == 'table', 'the job gives no table')
local function hex(text)
  return (string.gsub(text, '.', function(c) return string.format('%02x', string.byte(c)) end))
end
local keys = {}
for key in pairs(job) do keys[#keys + 1] = key end
table.sort(keys)
for _, key in ipairs(keys) do
  local value = job[key]
  if type(value) == 'table' then
    local items = {}
    for i, item in ipairs(value) do items[i] = hex(item) end
    io.write(key, '=[', table.concat(items, ','), ']\n')
  else
    io.write(key, '=', hex(value), '\n')
  end
end
)lua";

} // namespace luarunner

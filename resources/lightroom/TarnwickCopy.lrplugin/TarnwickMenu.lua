-- Library > Plug-in Extras > "Tarnwick: Import pending shoots": one queue pass now.
local LrDialogs = import 'LrDialogs'
local LrFunctionContext = import 'LrFunctionContext'
local LrTasks = import 'LrTasks'

local Core = require 'TarnwickCore'

LrFunctionContext.postAsyncTaskWithContext('tarnwickImportNow', function()
  local ok, summary = LrTasks.pcall(Core.scanOnce)
  if ok then
    if summary == nil or summary == '' then summary = 'Done.' end
    LrDialogs.message('Tarnwick Copy', summary, 'info')
  else
    LrDialogs.message('Tarnwick Copy', 'Error: ' .. tostring(summary), 'info')
  end
end)

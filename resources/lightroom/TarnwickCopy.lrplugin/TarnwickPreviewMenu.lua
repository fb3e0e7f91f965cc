-- Library > Plug-in Extras > "Tarnwick: Build previews for this catalogue": works on whatever
-- catalogue is open and needs no job file.
local LrDialogs = import 'LrDialogs'
local LrFunctionContext = import 'LrFunctionContext'
local LrTasks = import 'LrTasks'

local Core = require 'TarnwickCore'

LrFunctionContext.postAsyncTaskWithContext('tarnwickPreviewsNow', function()
  local ok, done, detail = LrTasks.pcall(Core.buildStandardPreviews)
  if ok then
    if detail == nil or detail == '' then detail = 'Done.' end
    LrDialogs.message('Tarnwick Copy', detail, 'info')
  else
    LrDialogs.message('Tarnwick Copy', 'Error: ' .. tostring(done), 'info')
  end
end)

-- Runs when Lightroom loads the plug-in: watches the job queue every five seconds.
local LrFunctionContext = import 'LrFunctionContext'
local LrTasks = import 'LrTasks'

local Core = require 'TarnwickCore'

Core.log('plug-in v1.10 loaded, watching ' .. Core.queue)

LrFunctionContext.postAsyncTaskWithContext('tarnwickWatcher', function(context)
  context:addFailureHandler(function(_, message)
    Core.log('WATCHER DIED: ' .. tostring(message))
  end)
  local pass = 0
  while true do
    pass = pass + 1
    local ok, err = LrTasks.pcall(Core.scanOnce)
    if not ok then
      Core.log('SCAN ERROR: ' .. tostring(err))
    end
    -- A heartbeat on the first passes and then about once a minute.
    if pass <= 3 or pass % 12 == 0 then
      Core.log('watcher alive (pass ' .. pass .. ')')
    end
    LrTasks.sleep(5)
  end
end)

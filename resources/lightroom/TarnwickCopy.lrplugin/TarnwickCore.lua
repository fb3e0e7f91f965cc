-- Tarnwick Copy's shared plug-in logic: the job queue that the application fills, import and
-- preview jobs, and the plug-in's log.
local LrApplication = import 'LrApplication'
local LrDate = import 'LrDate'
local LrFileUtils = import 'LrFileUtils'
local LrPathUtils = import 'LrPathUtils'
local LrProgressScope = import 'LrProgressScope'
local LrTasks = import 'LrTasks'

local Core = {}

-- The application keeps its data where the desktop's data folder is: $XDG_DATA_HOME when it is
-- set to an absolute path, else .local/share in the home folder.
local function dataFolder()
  local fromEnvironment = os.getenv and os.getenv('XDG_DATA_HOME')
  if fromEnvironment and string.sub(fromEnvironment, 1, 1) == '/' then
    return fromEnvironment
  end
  local home = LrPathUtils.getStandardFilePath('home')
  return LrPathUtils.child(LrPathUtils.child(home, '.local'), 'share')
end

local appFolder = LrPathUtils.child(dataFolder(), 'TarnwickCopy')
Core.queue = LrPathUtils.child(appFolder, 'LightroomQueue')
local logPath = LrPathUtils.child(appFolder, 'plugin.log')

function Core.log(message)
  local file = io.open(logPath, 'a')
  if not file then return end
  file:write(os.date('%Y-%m-%d %H:%M:%S'), '  ', tostring(message), '\n')
  file:close()
end

-- The direct write's extensions without "psd": Photoshop files are left out of an import.
local photoExtensions = {}
for _, extension in ipairs({ 'jpg', 'jpeg', 'jpe', 'heic', 'heif', 'png', 'tif', 'tiff', 'dng',
    'cr2', 'cr3', 'crw', 'nef', 'nrw', 'arw', 'srf', 'sr2', 'raf', 'orf', 'rw2', 'pef', 'iiq',
    '3fr', 'fff', 'mov', 'mp4', 'avi', 'mts' }) do
  photoExtensions[extension] = true
end

local weekSeconds = 7 * 86400
local chunkSize = 50
local passRunning = false
local lastPendingDetail = {}

local function leafName(path)
  return string.match(path, '([^/\\]+)$') or path
end

-- Only the names the application gives its jobs: "shoot-" or "previews-", a UUID, ".lua".
local function isJobFile(path)
  local name = leafName(path)
  if LrPathUtils.child(Core.queue, name) ~= path then return false end
  local kind, id = string.match(name, '^(%l+)%-([%x%-]+)%.lua$')
  return (kind == 'shoot' or kind == 'previews') and string.len(id) == 36
end

local function isTextList(value)
  if value == nil then return true end
  if type(value) ~= 'table' then return false end
  for _, item in ipairs(value) do
    if type(item) ~= 'string' then return false end
  end
  return true
end

local function isJob(job)
  return type(job) == 'table'
    and (job.mode == 'master' or job.mode == 'shoot' or job.mode == 'previews')
    and type(job.folder) == 'string'
    and (job.collection == nil or type(job.collection) == 'string')
    and (job.catalog == nil or type(job.catalog) == 'string')
    and isTextList(job.keywords)
end

-- A job is data: its chunk runs with an empty environment, so it can reach no function of
-- Lua or Lightroom, and a precompiled chunk is never taken.
function Core.loadJob(path)
  local file = io.open(path, 'rb')
  if not file then return nil end
  local text = file:read('*a')
  file:close()
  if type(text) ~= 'string' or string.byte(text, 1) == 27 then return nil end
  local chunk = loadstring(text, '=' .. leafName(path))
  if not chunk then return nil end
  setfenv(chunk, {})
  local ok, job = pcall(chunk)
  if ok and isJob(job) then return job end
  return nil
end

local function normalisedPath(path)
  local ok, standard = LrTasks.pcall(LrPathUtils.standardizePath, path)
  if ok and type(standard) == 'string' then path = standard end
  return string.lower(path)
end

local function isOpenCatalogue(catalog, path)
  return normalisedPath(catalog:getPath()) == normalisedPath(path or '')
end

local function photoFiles(folder)
  local files = {}
  for path in LrFileUtils.recursiveFiles(folder) do
    local extension = string.lower(LrPathUtils.extension(path) or '')
    if photoExtensions[extension] then files[#files + 1] = path end
  end
  return files
end

local function importChunk(catalog, files, first, last, job, state)
  if first == 1 then
    local ok, made = LrTasks.pcall(function()
      return catalog:createCollection(job.collection or 'Tarnwick import', nil, true)
    end)
    if ok then state.collection = made end
  end
  local added = {}
  for i = first, last do
    local path = files[i]
    local ok, photo = LrTasks.pcall(function() return catalog:addPhoto(path) end)
    if not ok or not photo then
      -- A photo that is already in the catalogue counts as added: a resumed job adds no twins.
      local existing = catalog:findPhotoByPath(path)
      if existing then
        photo = existing
      elseif not state.firstError then
        state.firstError = tostring(photo)
      end
    end
    if photo then added[#added + 1] = photo end
    state.progress:setPortionComplete(i, #files)
  end
  if state.collection and #added > 0 then state.collection:addPhotos(added) end
  for _, word in ipairs(job.keywords or {}) do
    if word ~= '' then
      local keyword = catalog:createKeyword(word, {}, true, nil, true)
      if keyword then
        for _, photo in ipairs(added) do photo:addKeyword(keyword) end
      end
    end
  end
  state.added = state.added + #added
end

local function importJob(catalog, job)
  if job.mode == 'shoot' and not isOpenCatalogue(catalog, job.catalog) then
    return false, 'waiting for catalogue "' .. tostring(job.catalog) .. '" (currently open: "'
      .. tostring(catalog:getPath()) .. '")'
  end
  local files = photoFiles(job.folder)
  if #files == 0 then return true, 'no image files found in ' .. job.folder end
  local name = job.collection or 'shoot'
  local state = { added = 0 }
  state.progress = LrProgressScope({
    title = 'Tarnwick: importing ' .. #files .. ' photos into “' .. name .. '”',
  })
  state.progress:setCancelable(true)
  for first = 1, #files, chunkSize do
    if state.progress:isCanceled() then
      state.progress:done()
      return true, 'import cancelled at ' .. state.added .. ' of ' .. #files
    end
    local last = math.min(first + chunkSize - 1, #files)
    local status = catalog:withWriteAccessDo('Tarnwick: import ' .. name, function()
      importChunk(catalog, files, first, last, job, state)
    end, { timeout = 3 })
    if status ~= 'executed' then
      state.progress:done()
      return false, 'Lightroom is busy (' .. tostring(status) .. ') — will retry'
    end
    LrTasks.yield()
  end
  state.progress:done()
  local detail = 'imported ' .. state.added .. ' of ' .. #files .. ' photos into "'
    .. (job.collection or '') .. '"'
  if state.firstError then detail = detail .. ' (first error: ' .. state.firstError .. ')' end
  return true, detail
end

function Core.importManifest(job)
  local catalog = LrApplication.activeCatalog()
  if not catalog then return false, 'no open catalogue' end
  if job.mode == 'previews' then
    if not isOpenCatalogue(catalog, job.catalog) then
      return false, 'waiting for catalogue "' .. tostring(job.catalog) .. '"'
    end
    return Core.buildStandardPreviews()
  end
  return importJob(catalog, job)
end

local previewScript = [[
tell application "System Events"
  if not (exists process "Lightroom Classic") then error "Lightroom is not running"
  tell process "Lightroom Classic"
    set frontmost to true
    keystroke "g"
    delay 0.6
    keystroke "a" using command down
    delay 0.3
    click menu item "Build Standard-Sized Previews" of menu 1 of menu item "Previews" of menu 1 of menu bar item "Library" of menu bar 1
  end tell
end tell
]]

-- The path as one word for the shell, whatever it holds.
local function shellWord(text)
  return "'" .. string.gsub(text, "'", "'\\''") .. "'"
end

function Core.buildStandardPreviews()
  local scriptPath = LrPathUtils.child(LrPathUtils.getStandardFilePath('temp'),
    'tarnwick-previews.applescript')
  local file = io.open(scriptPath, 'w')
  if not file then return true, 'could not write the preview helper script' end
  file:write(previewScript)
  file:close()
  local code = LrTasks.execute('osascript ' .. shellWord(scriptPath))
  if code ~= 0 then
    Core.log('preview build blocked (osascript exit ' .. tostring(code)
      .. ') — Accessibility permission needed')
    return true, 'Lightroom needs permission to build previews automatically: System Settings > '
      .. 'Privacy & Security > Accessibility > enable Lightroom Classic, then run this again.'
  end
  Core.log('standard preview build started')
  return true, 'building standard previews — watch the progress bar in the top-left of Lightroom'
end

local function isOlderThanAWeek(path)
  local attributes = LrFileUtils.fileAttributes(path)
  local modified = attributes and attributes.fileModificationDate
  return modified ~= nil and LrDate.currentTime() - modified > weekSeconds
end

-- One job file: returns the line for the pass's summary.
local function runJobFile(path)
  local job = Core.loadJob(path)
  if job and job.catalog and not LrFileUtils.exists(job.catalog) then
    LrFileUtils.delete(path)
    Core.log('stale job removed (catalogue gone): ' .. job.catalog)
    return nil
  end
  if isOlderThanAWeek(path) then
    LrFileUtils.delete(path)
    Core.log('stale job removed (over a week old): ' .. path)
    return nil
  end
  if not job then
    LrFileUtils.delete(path)
    Core.log('unreadable manifest deleted: ' .. path)
    return nil
  end
  local ok, done, detail = LrTasks.pcall(Core.importManifest, job)
  if not ok then
    Core.log('IMPORT ERROR: ' .. tostring(done))
    return 'Error: ' .. tostring(done)
  end
  detail = tostring(detail)
  if done then
    LrFileUtils.delete(path)
    lastPendingDetail[path] = nil
    Core.log(detail)
    return detail
  end
  if lastPendingDetail[path] ~= detail then
    lastPendingDetail[path] = detail
    Core.log('pending: ' .. detail)
  end
  return 'Pending — ' .. detail
end

local function pass()
  if not LrFileUtils.exists(Core.queue) then
    return 'queue folder not found: ' .. Core.queue
  end
  -- The whole list first: catalogue work yields to Lightroom, which must not happen mid-listing.
  local paths = {}
  for path in LrFileUtils.recursiveFiles(Core.queue) do
    if isJobFile(path) then paths[#paths + 1] = path end
  end
  if #paths == 0 then return 'No pending shoots in the queue.' end
  local reports = {}
  for _, path in ipairs(paths) do
    local report = runJobFile(path)
    if report then reports[#reports + 1] = report end
  end
  return table.concat(reports, '\n')
end

-- One pass at a time: the watcher and the menu command would otherwise import a job twice.
function Core.scanOnce()
  if passRunning then return 'An import is already running.' end
  passRunning = true
  local ok, summary = LrTasks.pcall(pass)
  passRunning = false
  if not ok then error(summary, 0) end
  return summary
end

return Core

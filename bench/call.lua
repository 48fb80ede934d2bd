-- wrk script: POSTs one JSON body with the sign-in token, both taken from the environment.
-- Answers are not inspected here (that would make wrk copy every body into Lua);
-- run.sh checks each call once before loading it.
wrk.method = "POST"
wrk.body = os.getenv("BENCH_BODY")
wrk.headers["Content-Type"] = "application/json"
wrk.headers["token"] = os.getenv("BENCH_TOKEN") or ""
-- What the web views send; answers built from shared data come pre-compressed.
wrk.headers["Accept-Encoding"] = "gzip, deflate"

-- A body naming "{seq}" gets a number of its own on every request (a create that must not be
-- taken for a repeat of the one before); other bodies are sent as they are. The number starts
-- with one drawn for the run: the measured run after the warm-up, or a second run, must not
-- repeat the bodies of the run before and be answered as repeats within the server's window.
if wrk.body and wrk.body:find("{seq}", 1, true) then
  local threads = 0
  function setup(thread)
    threads = threads + 1
    thread:set("tid", threads)
  end
  local random = io.open("/dev/urandom", "rb")
  local run = string.format("%02x%02x%02x%02x", random:read(4):byte(1, 4))
  random:close()
  local sent = 0
  function request()
    sent = sent + 1
    local body = wrk.body:gsub("{seq}", run .. "-" .. tid .. "-" .. sent)
    return wrk.format(nil, nil, nil, body)
  end
end

-- wrk script for the stock benchmark: POSTs one JSON body with the sign-in token (a per-request
-- number replaces "{seq}", so no two stock-outs are taken for one repeated create) and counts
-- the answers: booked, refused for short stock, anything else.
wrk.method = "POST"
wrk.body = os.getenv("BENCH_BODY")
wrk.headers["Content-Type"] = "application/json"
wrk.headers["token"] = os.getenv("BENCH_TOKEN") or ""

local threads = {}
function setup(thread)
  table.insert(threads, thread)
  thread:set("tid", #threads)
end

sent, ok, short, other = 0, 0, 0, 0  -- globals, so done() can read them per thread
function request()
  sent = sent + 1
  return wrk.format(nil, nil, nil, wrk.body:gsub("{seq}", tid .. "-" .. sent))
end

function response(status, headers, body)
  if status == 200 and body:find('"code":0[,}]') then
    ok = ok + 1
  elseif body:find("库存不足", 1, true) then
    short = short + 1
  else
    other = other + 1
    if other <= 3 then io.stderr:write(status .. " " .. body:sub(1, 200) .. "\n") end
  end
end

function done(summary, latency, requests)
  local o, s, x = 0, 0, 0
  for _, t in ipairs(threads) do
    o = o + t:get("ok"); s = s + t:get("short"); x = x + t:get("other")
  end
  io.write(string.format("answers booked=%d short=%d other=%d\n", o, s, x))
end

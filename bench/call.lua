-- wrk script: POSTs one JSON body with the sign-in token, both taken from the environment.
-- Answers are not inspected here (that would make wrk copy every body into Lua);
-- run.sh checks each call once before loading it.
wrk.method = "POST"
wrk.body = os.getenv("BENCH_BODY")
wrk.headers["Content-Type"] = "application/json"
wrk.headers["token"] = os.getenv("BENCH_TOKEN") or ""
-- What the web views send; answers built from shared data come pre-compressed.
wrk.headers["Accept-Encoding"] = "gzip, deflate"

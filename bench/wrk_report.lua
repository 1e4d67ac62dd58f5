-- wrk script of the benchmarks: prints one machine-readable line at the
-- end. With POLL_MS set, every connection behaves like an open odds page:
-- after each answer it waits that long (give or take a sixth) before it
-- asks again.

local poll_ms = tonumber(os.getenv("POLL_MS") or "")
local threads = 0

function setup(thread)
   threads = threads + 1
   thread:set("seed", threads)
end

function init(args)
   math.randomseed(seed)
end

if poll_ms then
   function delay()
      return math.random(math.floor(poll_ms * 5 / 6), math.floor(poll_ms * 7 / 6))
   end
end

function done(summary, latency, requests)
   local e = summary.errors
   io.write(string.format("WRK requests=%d duration_us=%d p50_us=%d p99_us=%d errors=%d non2xx=%d\n",
      summary.requests, summary.duration, latency:percentile(50), latency:percentile(99),
      e.connect + e.read + e.write + e.timeout, e.status))
end

// What the reader's page costs in a headless Chromium, for two or more builds of the page side by
// side: the time from navigation to the first picture, and the renderer's CPU while the page
// idles in the menus (and, with --article, in the first article), with the wakes behind it.
//
//   node bench/web/page_bench.js [--rounds N] [--seconds S] [--gpu] [--article] [--detach]
//                                [--chrome "ARGS"] [--trace DIR] [--profile DIR] [--log] NAME=DIST ...
//
// Each round measures every build once, in turn, each in a fresh browser, so that the machine's
// load moves them alike; the medians are printed with each build's ratio to the first one.
// Counted in the page (a script that runs before the page's own): timers set, messages posted
// through MessageChannel ports, animation frames asked for, and canvas updates with their pixels.
// The renderer's threads are read from /proc, so the main thread's share and the compositor's show
// apart. --detach leaves the page alone while it idles (no DevTools session attached, as for a
// person's browser). --chrome passes more arguments to Chromium. --trace DIR writes a timeline trace of each build's idle in the last round,
// --profile DIR a JavaScript and WebAssembly profile (and prints where the time went); --log
// prints a second of the page's calls from the program.
"use strict";

const fs = require("fs");
const http = require("http");
const path = require("path");
const { Browser, sleep } = require("../../tests/web/browser.js");

const options = { rounds: 3, seconds: 20, chromium: "chromium", gpu: false, article: false, trace: null };
const builds = [];
for (let i = 2; i < process.argv.length; i++) {
  const arg = process.argv[i];
  if (arg === "--gpu" || arg === "--article" || arg === "--log" || arg === "--detach") options[arg.slice(2)] = true;
  else if (arg.startsWith("--")) options[arg.slice(2)] = process.argv[++i];
  else if (arg.includes("=")) builds.push({ name: arg.slice(0, arg.indexOf("=")), dist: path.resolve(arg.slice(arg.indexOf("=") + 1)) });
  else throw new Error(`not an option: ${arg}`);
}
if (!builds.length) {
  console.error("usage: node page_bench.js [--rounds N] [--seconds S] [--gpu] [--article] [--detach] [--chrome ARGS] " +
                "[--trace DIR] [--profile DIR] [--log] NAME=DIST ...");
  process.exit(2);
}

const types = { ".html": "text/html", ".js": "text/javascript", ".wasm": "application/wasm",
                ".dat": "application/octet-stream" };
function serve(dist) {
  const server = http.createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, "http://x").pathname).replace(/^\/+/, "") || "index.html";
    const file = path.join(dist, path.normalize(name));
    if (!file.startsWith(dist) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      response.writeHead(404);
      response.end();
      return;
    }
    response.writeHead(200, { "Content-Type": types[path.extname(file)] || "application/octet-stream" });
    response.end(fs.readFileSync(file));
  });
  return new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve(server)));
}

// Counts what wakes the page, from before its own scripts run.
const counters = `(() => {
  const c = { timers: 0, messages: 0, frames: 0, puts: 0, putPixels: 0, draws: 0 };
  window.__bench = c;
  const timeout = window.setTimeout;
  window.setTimeout = function (...a) { c.timers++; return timeout.apply(this, a); };
  const post = MessagePort.prototype.postMessage;
  MessagePort.prototype.postMessage = function (...a) { c.messages++; return post.apply(this, a); };
  const frame = window.requestAnimationFrame;
  window.requestAnimationFrame = function (...a) { c.frames++; return frame.apply(this, a); };
  const put = CanvasRenderingContext2D.prototype.putImageData;
  CanvasRenderingContext2D.prototype.putImageData = function (image, x, y, dx, dy, dw, dh) {
    c.puts++;
    c.putPixels += dw === undefined ? image.width * image.height : dw * dh;
    return put.apply(this, arguments);
  };
  // The page's own calls from the program: its waits and draws.
  let module;
  Object.defineProperty(window, "Module", { configurable: true, get: () => module, set: (value) => {
    module = value;
    if (value && value.onRuntimeInitialized && !value.__timed) {
      value.__timed = true;
      const initialized = value.onRuntimeInitialized;
      value.onRuntimeInitialized = function (...a) { c.mainAt = performance.now(); return initialized.apply(this, a); };
    }
    const calls = value && value.qx2Page;
    if (!calls || calls.__counted) return;
    calls.__counted = true;
    for (const name of Object.keys(calls)) {
      const call = calls[name];
      calls[name] = function (...a) {
        c["page." + name] = (c["page." + name] || 0) + 1;
        if (window.__log && window.__log.length < 400) window.__log.push([performance.now().toFixed(2), name, typeof a[0] === "number" ? a[0] : a.slice(1).filter((v) => typeof v === "number").join(" ")]);
        if (name === "sleep" || name === "waitForInput") {
          c["page." + name + ".ms"] = (c["page." + name + ".ms"] || 0) + a[0];
        }
        return call.apply(this, a);
      };
    }
  } });
  const draw = CanvasRenderingContext2D.prototype.drawImage;
  CanvasRenderingContext2D.prototype.drawImage = function (...a) { c.draws++; return draw.apply(this, a); };
})();`;

// CPU seconds of the renderers' threads, by thread name: the scheduler's own count of the time
// each ran (schedstat), which does not hang on the 10 ms tick that short wakes slip between.
function threadTimes(pids) {
  const seconds = {};
  for (const pid of pids) {
    let tids;
    try {
      tids = fs.readdirSync(`/proc/${pid}/task`);
    } catch (error) {
      continue;
    }
    for (const tid of tids) {
      try {
        const name = fs.readFileSync(`/proc/${pid}/task/${tid}/comm`, "utf8").trim();
        const ran = Number(fs.readFileSync(`/proc/${pid}/task/${tid}/schedstat`, "utf8").split(" ")[0]) / 1e9;
        seconds[name] = (seconds[name] || 0) + ran;
      } catch (error) {
        // The thread has ended.
      }
    }
  }
  return seconds;
}


// The functions the page's thread spent most time in, by their own time.
function printProfile(profile) {
  const self = new Map();
  const interval = (profile.endTime - profile.startTime) / profile.samples.length;
  const byId = new Map(profile.nodes.map((node) => [node.id, node]));
  for (const id of profile.samples) {
    const frame = byId.get(id).callFrame;
    const name = `${frame.functionName || "(anonymous)"} ${frame.url ? path.basename(frame.url) : ""}`;
    self.set(name, (self.get(name) || 0) + interval);
  }
  const total = (profile.endTime - profile.startTime) / 1e6;
  for (const [name, us] of [...self.entries()].sort((a, b) => b[1] - a[1]).slice(0, 25)) {
    console.log(`  ${(us / 1e3).toFixed(1).padStart(8)} ms ${(100 * us / 1e6 / total).toFixed(2).padStart(6)}%  ${name}`);
  }
}

async function measure(build, origin, traceFile, profileFile) {
  const extra = options.chrome ? options.chrome.split(" ").filter(Boolean) : [];
  const browser = await Browser.launch(options.chromium, { width: 1024, height: 800, gpu: options.gpu, extra });
  try {
    await browser.send("Page.addScriptToEvaluateOnNewDocument", { source: counters });
    await browser.navigate(`${origin}/index.html`);
    await browser.waitFor("window.qx2Stats && qx2Stats.firstPicture !== null", 20000, "the first picture");
    const firstPicture = await browser.evaluate("qx2Stats.firstPicture");
    const timeline = JSON.parse(await browser.evaluate(`JSON.stringify({
      main: window.__bench.mainAt,
      files: Object.fromEntries(performance.getEntriesByType("resource").map((r) => [r.name.split("/").pop(), Math.round(r.responseEnd)])),
      html: Math.round(performance.getEntriesByType("navigation")[0].responseEnd) })`));
    await browser.waitFor("qx2Stats.inputWaits > 0", 30000, "the menus");
    if (options.article) {
      await browser.holdKey("Alt", "AltLeft", 18, true);
      await browser.press("a", "KeyA", { modifiers: 1, keyCode: 65 });
      await browser.holdKey("Alt", "AltLeft", 18, false);
      await sleep(1000);
      await browser.press("Enter", "Enter", { keyCode: 13 });
    }
    await sleep(2000);
    const { processInfo } = await browser.send("SystemInfo.getProcessInfo", {}, null);
    const pids = processInfo.filter((p) => p.type === "renderer").map((p) => p.id);
    // CPU seconds by kind of process (renderer, GPU, browser, utility).
    const cpuByType = async () => {
      const byType = {};
      for (const p of (await browser.send("SystemInfo.getProcessInfo", {}, null)).processInfo) {
        byType[p.type] = (byType[p.type] || 0) + p.cpuTime;
      }
      return byType;
    };
    const count = async () => JSON.parse(await browser.evaluate("JSON.stringify(window.__bench)"));
    if (traceFile) {
      await browser.send("Tracing.start", {
        categories: "devtools.timeline,toplevel,v8,blink,cc,viz,gpu,disabled-by-default-devtools.timeline",
        transferMode: "ReturnAsStream",
      }, null);
    }
    if (options.log) {
      await browser.evaluate("window.__log = []");
      await sleep(1000);
      console.log(JSON.stringify(JSON.parse(await browser.evaluate("JSON.stringify(window.__log)"))));
      await browser.evaluate("window.__log = null");
    }
    // The DevTools session's own instruments (async task tracking, console) stay off while the page
    // idles, as for a person's browser.
    if (profileFile) {
      await browser.send("Profiler.enable");
      await browser.send("Profiler.setSamplingInterval", { interval: 200 });
      await browser.send("Profiler.start");
    }
    const countsBefore = await count();
    if (options.detach) await browser.send("Target.detachFromTarget", { sessionId: browser.sessionId }, null);
    const threadsBefore = threadTimes(pids);
    const before = await cpuByType();
    const started = Date.now();
    await sleep(options.seconds * 1000);
    const after = await cpuByType();
    const seconds = (Date.now() - started) / 1000;
    if (options.detach) await browser.attachToPage();
    const countsAfter = await count();
    if (profileFile) {
      const { profile } = await browser.send("Profiler.stop");
      fs.writeFileSync(profileFile, JSON.stringify(profile));
      printProfile(profile);
    }
    const threadsAfter = threadTimes(pids);
    if (traceFile) {
      const done = browser.waitForEvent("Tracing.tracingComplete", () => true, 60000);
      await browser.send("Tracing.end", {}, null);
      const { stream } = await done;
      const chunks = [];
      for (;;) {
        const { data, eof, base64Encoded } = await browser.send("IO.read", { handle: stream, size: 1 << 20 }, null);
        chunks.push(base64Encoded ? Buffer.from(data, "base64") : Buffer.from(data));
        if (eof) break;
      }
      await browser.send("IO.close", { handle: stream }, null);
      fs.writeFileSync(traceFile, Buffer.concat(chunks));
    }
    const perSecond = {};
    for (const key of Object.keys(countsAfter)) {
      if (!key.endsWith("At")) perSecond[key] = (countsAfter[key] - (countsBefore[key] || 0)) / seconds;
    }
    const threads = {};
    for (const key of Object.keys(threadsAfter)) {
      const share = (threadsAfter[key] - (threadsBefore[key] || 0)) / seconds;
      if (share > 0) threads[key] = share;
    }
    const exact = Object.values(threads).reduce((sum, v) => sum + v, 0);
    const processes = {};
    for (const type of Object.keys(after)) processes[type] = (after[type] - (before[type] || 0)) / seconds;
    const everything = Object.values(processes).reduce((sum, v) => sum + v, 0);
    return { firstPicture, timeline, idle: processes.renderer || 0, everything, processes, exact, perSecond, threads };
  } finally {
    await browser.close();
  }
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

async function main() {
  for (const build of builds) {
    build.server = await serve(build.dist);
    build.origin = `http://127.0.0.1:${build.server.address().port}`;
    build.runs = [];
  }
  if (options.trace) fs.mkdirSync(options.trace, { recursive: true });
  if (options.profile) fs.mkdirSync(options.profile, { recursive: true });
  const rounds = Number(options.rounds);
  for (let round = 0; round < rounds; round++) {
    for (const build of builds) {
      const trace = options.trace && round === rounds - 1 ? path.join(options.trace, `${build.name}.json`) : null;
      const profile = options.profile && round === rounds - 1 ? path.join(options.profile, `${build.name}.cpuprofile`) : null;
      const run = await measure(build, build.origin, trace, profile);
      build.runs.push(run);
      const wakes = Object.entries(run.perSecond).map(([k, v]) => `${k} ${v.toFixed(1)}`).join(", ");
      const files = Object.entries(run.timeline.files).map(([k, v]) => `${k} ${v}`).join(", ");
      console.log(`round ${round + 1} ${build.name}: page ${run.timeline.html} ms, files loaded at ${files}, ` +
                  `main at ${run.timeline.main === undefined ? "?" : run.timeline.main.toFixed(0)} ms`);
      console.log(`round ${round + 1} ${build.name}: first picture ${run.firstPicture.toFixed(0)} ms, ` +
                  `idle ${(100 * run.idle).toFixed(2)}% (schedstat ${(100 * run.exact).toFixed(2)}%) (per second: ${wakes})`);
    }
  }
  const base = builds[0];
  const baseIdle = median(base.runs.map((r) => r.idle));
  const baseFirst = median(base.runs.map((r) => r.firstPicture));
  console.log(`\n${options.article ? "article" : "menus"}, ${options.gpu ? "GPU allowed" : "--disable-gpu"}, ` +
              `${rounds} rounds of ${options.seconds} s`);
  for (const build of builds) {
    const idle = median(build.runs.map((r) => r.idle));
    const first = median(build.runs.map((r) => r.firstPicture));
    const threads = {};
    for (const run of build.runs) for (const [k, v] of Object.entries(run.threads)) (threads[k] = threads[k] || []).push(v);
    const busiest = Object.entries(threads).map(([k, v]) => [k, median(v)]).filter(([, v]) => v >= 0.001)
      .sort((a, b) => b[1] - a[1]).map(([k, v]) => `${k} ${(100 * v).toFixed(2)}%`).join(", ");
    const wakes = Object.keys(build.runs[0].perSecond)
      .map((k) => `${k} ${median(build.runs.map((r) => r.perSecond[k] || 0)).toFixed(1)}`).join(", ");
    console.log(`${build.name}: idle ${(100 * idle).toFixed(2)}% of a core (x${(idle / baseIdle).toFixed(2)}), ` +
                `first picture ${first.toFixed(0)} ms (x${(first / baseFirst).toFixed(2)})`);
    console.log(`  per second: ${wakes}`);
    const kinds = {};
    for (const run of build.runs) for (const [k, v] of Object.entries(run.processes)) (kinds[k] = kinds[k] || []).push(v);
    console.log(`  all processes ${(100 * median(build.runs.map((r) => r.everything))).toFixed(2)}%: ` +
                Object.entries(kinds).map(([k, v]) => `${k} ${(100 * median(v)).toFixed(2)}%`).join(", "));
    console.log(`  renderer threads (schedstat): ${(100 * median(build.runs.map((r) => r.exact))).toFixed(2)}%: ${busiest}`);
  }
  for (const build of builds) build.server.close();
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});

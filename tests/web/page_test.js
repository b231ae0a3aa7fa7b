// The reader's page in a real headless Chromium: served from 127.0.0.1 by a server inside this
// process, driven over the DevTools protocol, and compared with what the headless front end
// shows for the same input.
//
//   node page_test.js --dist DIR --qx2 NATIVE_QX2 [--chromium PATH] [--out DIR]
//
// Screenshots of the page go to --out (a fresh temporary folder when not given) for a person to
// look at. Exits non-zero when a check fails.
"use strict";

const { spawn, execFileSync } = require("child_process");
const fs = require("fs");
const http = require("http");
const os = require("os");
const path = require("path");
const zlib = require("zlib");
const { Browser, sleep } = require("./browser.js");
const { decodePng, rmse, cropScaled } = require("./png.js");

// ---- Options.

const options = { chromium: "chromium" };
for (let i = 2; i < process.argv.length; i += 2) options[process.argv[i].replace(/^--/, "")] = process.argv[i + 1];
if (!options.dist || !options.qx2) {
  console.error("usage: node page_test.js --dist DIR --qx2 NATIVE_QX2 [--chromium PATH] [--out DIR]");
  process.exit(2);
}
options.dist = path.resolve(options.dist);
const out = options.out || fs.mkdtempSync(path.join(os.tmpdir(), "qx2-page-"));
fs.mkdirSync(out, { recursive: true });
// What an earlier run left of a failure must not be taken for this one's.
for (const name of fs.readdirSync(out)) {
  if (name.startsWith("unexpected-")) fs.rmSync(path.join(out, name), { force: true });
}

// How far the page's picture may be from the headless front end's: they differ only where the
// program shows time (the title marquee's position, a fade or wipe caught midway).
const kSameScreen = 0.06;
// A page spinning in its waits costs a whole core; one that sleeps between the program's timer
// ticks and the marquee's steps a few per cent (the goal is 1%, in the note of each run).
const kIdleCpuLimit = 0.25;
// The title's marquee takes a step at most timer ticks (18.2 a second): the page shows far more
// than this many pictures a second while it idles in the menus, unless its steps are lost.
const kLeastMarqueeSteps = 8;

// ---- The checks and their report.

const results = [];
async function check(name, body) {
  const started = Date.now();
  try {
    const note = await body();
    results.push({ name, ok: true });
    console.log(`ok   ${name}${note ? ` (${note})` : ""} [${((Date.now() - started) / 1000).toFixed(1)} s]`);
  } catch (error) {
    results.push({ name, ok: false });
    console.log(`FAIL ${name}: ${error.message}`);
  }
}

// ---- The headless front end's view of the same moments.

function headlessRun(name, script, printer) {
  // Afresh each time: the printer adds to a file that is there already.
  const dir = path.join(out, "headless-" + name);
  fs.rmSync(dir, { recursive: true, force: true });
  fs.mkdirSync(dir, { recursive: true });
  fs.writeFileSync(path.join(dir, "run.qxs"), script);
  const args = ["--headless", "--script=run.qxs"];
  if (printer) args.unshift(`--printer=${printer}`);
  try {
    execFileSync(path.resolve(options.qx2), args, { cwd: dir, stdio: ["ignore", "ignore", "pipe"] });
  } catch (error) {
    // The script ends while the program still runs: that is how these scripts stop it.
  }
  return dir;
}

const reference = {};
{
  const settle = "wait 8s\n";
  const dir = headlessRun("reading", settle + "shot main.png\nkey Alt+A\nwait 1s\nshot pulldown.png\n" +
    "key Enter\nwait 2s\nshot article.png\nkey F1\nwait 1s\ntype story.txt\nkey Enter\nwait 1s\n" +
    "key F2\nwait 1s\nkey Enter\nwait 3s\n", "printout.txt");
  for (const shot of ["main", "pulldown", "article"]) reference[shot] = decodePng(fs.readFileSync(path.join(dir, shot + ".png")));
  reference.saved = fs.readFileSync(path.join(dir, "story.txt"));
  reference.printed = fs.readFileSync(path.join(dir, "printout.txt"));
  const pictures = headlessRun("picture", settle + "key Alt+G\nwait 1s\nkey Enter\nwait 4s\nshot picture.png\n");
  reference.picture = decodePng(fs.readFileSync(path.join(pictures, "picture.png")));
}

// ---- The page's files, served as any static web server would.

const types = { ".html": "text/html", ".js": "text/javascript", ".wasm": "application/wasm",
                ".dat": "application/octet-stream" };
const requests = [];
const server = http.createServer((request, response) => {
  requests.push(request.url);
  const name = decodeURIComponent(new URL(request.url, "http://x").pathname).replace(/^\/+/, "") || "index.html";
  const file = path.join(options.dist, path.normalize(name));
  if (!file.startsWith(path.resolve(options.dist)) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
    response.writeHead(404);
    response.end();
    return;
  }
  response.writeHead(200, { "Content-Type": types[path.extname(file)] || "application/octet-stream" });
  response.end(fs.readFileSync(file));
});

// ---- Page helpers.

let browser;
let origin;

async function canvasImage() {
  const url = await browser.evaluate("document.getElementById('screen').toDataURL('image/png')");
  return decodePng(Buffer.from(url.slice(url.indexOf(",") + 1), "base64"));
}

function savePng(file, dataUrl) {
  fs.writeFileSync(path.join(out, file), Buffer.from(dataUrl.slice(dataUrl.indexOf(",") + 1), "base64"));
}

// Waits until the canvas shows `expected` (in smooth scaling the canvas holds the picture as
// the adapter makes it). Returns the difference.
async function waitForScreen(expected, name, timeoutMs = 15000) {
  const end = Date.now() + timeoutMs;
  let last = "nothing drawn";
  for (;;) {
    const image = await canvasImage();
    if (image.width === expected.width && image.height === expected.height) {
      const difference = rmse(image, expected);
      if (difference <= kSameScreen) return difference;
      last = `difference ${difference.toFixed(3)}`;
    } else {
      last = `canvas ${image.width}x${image.height}, expected ${expected.width}x${expected.height}`;
    }
    if (Date.now() > end) {
      savePng(`unexpected-${name}.png`, await browser.evaluate("document.getElementById('screen').toDataURL()"));
      throw new Error(`the page did not show the ${name} screen: ${last}`);
    }
    await sleep(100);
  }
}

// Loads the page afresh and waits until the program has shown its start-up and waits in the
// menus (keys pressed before that are the start-up's to swallow, as on the PC).
async function openPage() {
  await browser.navigate(`${origin}/index.html`);
  await browser.waitFor("window.qx2Stats && qx2Stats.firstPicture !== null", 10000, "the first picture");
  await browser.waitFor("qx2Stats.inputWaits > 0", 20000, "the program to wait for input");
}

const keys = {
  alt: { key: "Alt", code: "AltLeft", keyCode: 18 },
  enter: { key: "Enter", code: "Enter", keyCode: 13 },
  f1: { key: "F1", code: "F1", keyCode: 112 },
  f2: { key: "F2", code: "F2", keyCode: 113 },
  f12: { key: "F12", code: "F12", keyCode: 123 },
};
const press = (k) => browser.press(k.key, k.code, { keyCode: k.keyCode });
async function altLetter(letter) {
  await browser.holdKey(keys.alt.key, keys.alt.code, keys.alt.keyCode, true);
  await browser.press(letter, "Key" + letter.toUpperCase(), { modifiers: 1, keyCode: letter.toUpperCase().charCodeAt(0) });
  await browser.holdKey(keys.alt.key, keys.alt.code, keys.alt.keyCode, false);
}

// The page point over picture pixel (x, y) of a `width` x `height` picture.
async function pagePoint(x, y, width, height) {
  const box = await browser.evaluate("JSON.stringify(document.getElementById('screen').getBoundingClientRect())");
  const rect = JSON.parse(box);
  return { x: rect.left + ((x + 0.5) * rect.width) / width, y: rect.top + ((y + 0.5) * rect.height) / height };
}

async function rendererCpuSeconds() {
  const { processInfo } = await browser.send("SystemInfo.getProcessInfo", {}, null);
  return processInfo.filter((p) => p.type === "renderer").reduce((sum, p) => sum + p.cpuTime, 0);
}

// ---- The run.

async function main() {
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  origin = `http://127.0.0.1:${server.address().port}`;

  await check("a plain headless screenshot of the page shows the main screen", async () => {
    const shot = path.join(out, "plain-screenshot.png");
    const profile = fs.mkdtempSync(path.join(os.tmpdir(), "qx2-chromium-"));
    const args = ["--headless", "--disable-gpu", `--user-data-dir=${profile}`, `--screenshot=${shot}`,
                  "--window-size=1024,800", "--virtual-time-budget=8000", `${origin}/index.html`];
    if (process.getuid && process.getuid() === 0) args.unshift("--no-sandbox");
    const child = spawn(options.chromium, args, { stdio: "ignore" });
    const timer = setTimeout(() => child.kill("SIGKILL"), 90000);
    const status = await new Promise((resolve) => child.on("exit", (code) => resolve(code)));
    clearTimeout(timer);
    fs.rmSync(profile, { recursive: true, force: true });
    if (status !== 0 || !fs.existsSync(shot)) throw new Error(`chromium --screenshot ended with ${status}`);
    // The picture is the part of the page above the controls that is not black.
    const image = decodePng(fs.readFileSync(shot));
    let left = image.width, right = -1, top = image.height;
    for (let y = 0; y < image.height - 40; y++) {
      for (let x = 0; x < image.width; x++) {
        const i = (y * image.width + x) * 4;
        if (image.rgba[i] + image.rgba[i + 1] + image.rgba[i + 2] > 30) {
          left = Math.min(left, x); right = Math.max(right, x);
          top = Math.min(top, y);
        }
      }
    }
    if (right < 0) throw new Error("the screenshot is black");
    // The main screen's bars span its width and its title its top line; its bottom lines are
    // black, so the frame's height follows from its width.
    const main = reference.main;
    const width = right - left + 1;
    const shown = cropScaled(image, left, top, width, Math.round((width * 3) / 4), main.width, main.height);
    const difference = rmse(shown, main);
    if (difference > 2 * kSameScreen) throw new Error(`not the main screen: difference ${difference.toFixed(3)}`);
    return `difference ${difference.toFixed(3)}`;
  });

  browser = await Browser.launch(options.chromium, { width: 1024, height: 800 });
  const downloads = fs.mkdtempSync(path.join(os.tmpdir(), "qx2-downloads-"));
  await browser.send("Browser.setDownloadBehavior", { behavior: "allow", downloadPath: downloads, eventsEnabled: true }, null);
  const finished = [];
  browser.onEvent("Browser.downloadWillBegin", (p) => finished.push({ guid: p.guid, name: p.suggestedFilename, done: false }));
  browser.onEvent("Browser.downloadProgress", (p) => {
    const download = finished.find((d) => d.guid === p.guid);
    if (download && p.state === "completed") download.done = true;
  });
  async function download(name) {
    const end = Date.now() + 15000;
    for (;;) {
      const done = finished.find((d) => d.name === name && d.done);
      if (done) return fs.readFileSync(path.join(downloads, name));
      if (Date.now() > end) throw new Error(`no download named ${name} (downloads: ${JSON.stringify(finished)})`);
      await sleep(100);
    }
  }

  let firstPicture = null;
  await check("the main screen is the headless front end's main screen", async () => {
    await openPage();
    firstPicture = await browser.evaluate("qx2Stats.firstPicture");
    const difference = await waitForScreen(reference.main, "main");
    await browser.screenshot(path.join(out, "page-main.png"));
    return `difference ${difference.toFixed(3)}`;
  });

  await check("Alt+A opens the Articles pull-down and Enter its first article", async () => {
    await altLetter("a");
    await waitForScreen(reference.pulldown, "pull-down");
    await browser.screenshot(path.join(out, "page-pulldown.png"));
    await press(keys.enter);
    const difference = await waitForScreen(reference.article, "article");
    await browser.screenshot(path.join(out, "page-article.png"));
    return `difference ${difference.toFixed(3)}`;
  });

  await check("F1 with a typed name offers the saved article as a download of the same bytes", async () => {
    await press(keys.f1);
    await sleep(500);
    await browser.type("story.txt");
    await press(keys.enter);
    const saved = await download("story.txt");
    if (!saved.equals(reference.saved)) {
      throw new Error(`story.txt has ${saved.length} bytes, the headless save ${reference.saved.length}, and they differ`);
    }
    if (!saved.includes(Buffer.from("\r\n"))) throw new Error("the save has no CR LF line ends");
    return `${saved.length} bytes`;
  });

  await check("F2 offers the printed text as a download", async () => {
    await press(keys.f2);
    await sleep(500);
    await press(keys.enter);
    const printed = await download("printout.txt");
    if (!printed.equals(reference.printed)) {
      throw new Error(`printout.txt has ${printed.length} bytes, the headless printout ${reference.printed.length}, and they differ`);
    }
    return `${printed.length} bytes`;
  });

  // A mouse's click, and a finger's tap (touched and lifted in the same moment), on "Articles"
  // on the bar: text row 1, columns 9 to 16 of the 720-pixel-wide text screen.
  const pointings = [
    { how: "a click", act: (p) => browser.click(p.x, p.y), pointerHidden: true },
    { how: "a tap", act: (p) => browser.tap(p.x, p.y), pointerHidden: false },
  ];
  for (const { how, act, pointerHidden } of pointings) {
    await check(`${how} on a bar entry opens its pull-down`, async () => {
      await openPage();
      await waitForScreen(reference.main, "main");
      await act(await pagePoint(12 * 9, 1 * 16 + 8, 720, 400));
      const difference = await waitForScreen(reference.pulldown, `pull-down after ${how}`);
      if (pointerHidden) {
        // Over the picture only the program's own arrow shows.
        const hidden = await browser.evaluate("document.getElementById('reader').classList.contains('program-pointer')");
        if (!hidden) throw new Error("the page's pointer still shows over the program's own");
      }
      return `difference ${difference.toFixed(3)}`;
    });
  }

  await check("a picture from VGA Art shows", async () => {
    await openPage();
    await waitForScreen(reference.main, "main");
    await altLetter("g");
    await sleep(500);
    await press(keys.enter);
    const difference = await waitForScreen(reference.picture, "picture", 20000);
    await browser.screenshot(path.join(out, "page-picture.png"));
    return `difference ${difference.toFixed(3)}`;
  });

  await check("sharp scaling shows the picture pixel for pixel in a 4:3 frame", async () => {
    await openPage();
    await waitForScreen(reference.main, "main");
    await press(keys.f12);
    await browser.waitFor("document.getElementById('screen').style.imageRendering === 'pixelated'", 5000, "sharp scaling");
    const layout = JSON.parse(await browser.evaluate(`(() => { const c = document.getElementById('screen');
      const r = c.getBoundingClientRect(); return JSON.stringify({ w: c.width, h: c.height, cw: r.width, ch: r.height,
      ratio: devicePixelRatio, sharp: document.getElementById('sharp').checked }); })()`));
    await browser.screenshot(path.join(out, "page-main-sharp.png"));
    if (!layout.sharp) throw new Error("the Sharp pixels box is not ticked");
    if (Math.abs(layout.w - layout.cw * layout.ratio) > 1 || Math.abs(layout.h - layout.ch * layout.ratio) > 1) {
      throw new Error(`the canvas has ${layout.w}x${layout.h} pixels shown at ${layout.cw}x${layout.ch}`);
    }
    if (Math.abs(layout.w / layout.h - 4 / 3) > 0.01) throw new Error(`not 4:3: ${layout.w}x${layout.h}`);
    const image = await canvasImage();
    const difference = rmse(cropScaled(image, 0, 0, image.width, image.height, 720, 400), reference.main);
    if (difference > 2 * kSameScreen) throw new Error(`the sharp picture is not the main screen: ${difference.toFixed(3)}`);
    return `${layout.w}x${layout.h}, difference ${difference.toFixed(3)}`;
  });

  let idleCpu = null, idleWakes = null, idlePictures = null;
  await check("the page idles in the menus without burning the processor, the marquee moving", async () => {
    await openPage();
    await waitForScreen(reference.main, "main");
    await sleep(1000);
    const counts = async () => JSON.parse(await browser.evaluate("JSON.stringify([qx2Stats.pictures, qx2Stats.inputWaits])"));
    const [picturesBefore, waitsBefore] = await counts();
    const before = await rendererCpuSeconds();
    const started = Date.now();
    await sleep(20000);
    const after = await rendererCpuSeconds();
    const seconds = (Date.now() - started) / 1000;
    const [picturesAfter, waitsAfter] = await counts();
    idleCpu = (after - before) / seconds;
    idleWakes = (waitsAfter - waitsBefore) / seconds;
    idlePictures = (picturesAfter - picturesBefore) / seconds;
    if (idleCpu > kIdleCpuLimit) throw new Error(`the renderer used ${(100 * idleCpu).toFixed(1)}% of a core`);
    if (idlePictures < kLeastMarqueeSteps) throw new Error(`only ${idlePictures.toFixed(1)} pictures a second: the marquee stalls`);
    return `${(100 * idleCpu).toFixed(2)}% of a core over 20 s; ${idlePictures.toFixed(1)} pictures and ` +
           `${idleWakes.toFixed(1)} waits of the program a second`;
  });

  await check("the page loads nothing but its own files", async () => {
    const foreign = requests.filter((url) => !url.startsWith("/"));
    if (foreign.length) throw new Error(`requests elsewhere: ${foreign.join(", ")}`);
    const names = fs.readdirSync(options.dist);
    const asked = new Set(requests.map((url) => url.replace(/^\/+/, "").split("?")[0]));
    const unused = names.filter((name) => !asked.has(name));
    return `files ${names.join(", ")}${unused.length ? `; never asked for: ${unused.join(", ")}` : ""}`;
  });

  await browser.close();
  fs.rmSync(downloads, { recursive: true, force: true });
  server.close();

  // ---- What the page costs.
  let compressed = 0;
  for (const name of fs.readdirSync(options.dist)) {
    compressed += zlib.gzipSync(fs.readFileSync(path.join(options.dist, name)), { level: 9 }).length;
  }
  await check("the whole page is at most 1 MB compressed", async () => {
    if (compressed > 1024 * 1024) throw new Error(`${compressed} bytes`);
    return `${(compressed / 1024).toFixed(0)} KiB with gzip -9`;
  });
  console.log(`measured: transfer ${(compressed / 1024).toFixed(0)} KiB gzip; first picture at ` +
              `${firstPicture === null ? "?" : firstPicture.toFixed(0)} ms after navigation; idle renderer CPU ` +
              `${idleCpu === null ? "?" : (100 * idleCpu).toFixed(2) + "% of a core"}` +
              `${idleWakes === null ? "" : ` (the program waking ${idleWakes.toFixed(1)} times a second)`}`);
  console.log(`screenshots in ${out}`);
  const failed = results.filter((r) => !r.ok).length;
  console.log(`web: ${results.length - failed} passed, ${failed} failed`);
  if (failed) process.exit(1);
}

main().catch(async (error) => {
  console.error(error);
  if (browser) await browser.close();
  process.exit(1);
});

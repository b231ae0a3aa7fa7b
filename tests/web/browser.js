// A headless Chromium driven over the DevTools protocol on a pipe (--remote-debugging-pipe):
// no WebSocket and no package beyond Node itself. Used by the page tests.
"use strict";

const { spawn } = require("child_process");
const fs = require("fs");
const os = require("os");
const path = require("path");

class Browser {
  // Starts Chromium with a profile of its own in a fresh temporary folder; without the GPU
  // unless `gpu`, and with `extra` arguments.
  static async launch(executable, { width = 1024, height = 768, gpu = false, extra = [] } = {}) {
    const profile = fs.mkdtempSync(path.join(os.tmpdir(), "qx2-chromium-"));
    const args = [
      "--headless", "--remote-debugging-pipe", "--no-first-run", "--no-default-browser-check",
      ...(gpu ? [] : ["--disable-gpu"]), ...extra, "--disable-extensions", "--disable-background-networking",
      "--disable-component-update", "--disable-sync", "--mute-audio",
      `--user-data-dir=${profile}`, `--window-size=${width},${height}`,
    ];
    // Chromium's sandbox needs user namespaces that root (and many containers) lack.
    if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
    const child = spawn(executable, [...args, "about:blank"], {
      stdio: ["ignore", "ignore", "pipe", "pipe", "pipe"],
    });
    let log = "";
    child.stderr.on("data", (chunk) => { log = (log + chunk).slice(-20000); });
    const browser = new Browser(child, profile, () => log);
    await browser.attachToPage();
    return browser;
  }

  constructor(child, profile, log) {
    this.child = child;
    this.profile = profile;
    this.log = log;
    this.nextId = 1;
    this.pending = new Map();
    this.listeners = [];
    this.exited = new Promise((resolve) => child.on("exit", resolve));
    this.writer = child.stdio[3];
    let buffer = Buffer.alloc(0);
    child.stdio[4].on("data", (chunk) => {
      buffer = Buffer.concat([buffer, chunk]);
      let end;
      while ((end = buffer.indexOf(0)) >= 0) {
        const message = JSON.parse(buffer.subarray(0, end).toString("utf8"));
        buffer = buffer.subarray(end + 1);
        this.dispatch(message);
      }
    });
  }

  dispatch(message) {
    if (message.id !== undefined) {
      const waiter = this.pending.get(message.id);
      this.pending.delete(message.id);
      if (!waiter) return;
      if (message.error) waiter.reject(new Error(`${waiter.method}: ${message.error.message}`));
      else waiter.resolve(message.result);
      return;
    }
    for (const listener of [...this.listeners]) listener(message);
  }

  // Sends one command, to the browser or (with a session) to the page.
  send(method, params = {}, sessionId = this.sessionId) {
    const id = this.nextId++;
    const message = { id, method, params };
    if (sessionId) message.sessionId = sessionId;
    return new Promise((resolve, reject) => {
      this.pending.set(id, { resolve, reject, method });
      this.writer.write(JSON.stringify(message) + "\0");
    });
  }

  // Resolves with the first event named `method` that `test` accepts.
  waitForEvent(method, test = () => true, timeoutMs = 15000) {
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => {
        this.listeners = this.listeners.filter((l) => l !== listener);
        reject(new Error(`no ${method} within ${timeoutMs} ms`));
      }, timeoutMs);
      const listener = (message) => {
        if (message.method !== method || !test(message.params)) return;
        clearTimeout(timer);
        this.listeners = this.listeners.filter((l) => l !== listener);
        resolve(message.params);
      };
      this.listeners.push(listener);
    });
  }

  onEvent(method, callback) {
    this.listeners.push((message) => { if (message.method === method) callback(message.params); });
  }

  async attachToPage() {
    const { targetInfos } = await this.send("Target.getTargets", {}, null);
    const page = targetInfos.find((t) => t.type === "page");
    const { sessionId } = await this.send("Target.attachToTarget", { targetId: page.targetId, flatten: true }, null);
    this.sessionId = sessionId;
    await this.send("Page.enable");
    await this.send("Runtime.enable");
  }

  // Evaluates `expression` in the page and returns its value (awaiting a promise).
  async evaluate(expression) {
    const result = await this.send("Runtime.evaluate", { expression, awaitPromise: true, returnByValue: true });
    if (result.exceptionDetails) {
      throw new Error(`page: ${result.exceptionDetails.exception?.description || result.exceptionDetails.text}`);
    }
    return result.result.value;
  }

  // Polls `expression` until it is truthy; returns its value.
  async waitFor(expression, timeoutMs = 15000, what = expression) {
    const end = Date.now() + timeoutMs;
    for (;;) {
      const value = await this.evaluate(expression);
      if (value) return value;
      if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
      await sleep(50);
    }
  }

  async navigate(url) {
    const loaded = this.waitForEvent("Page.loadEventFired");
    await this.send("Page.navigate", { url });
    await loaded;
  }

  async screenshot(file) {
    const { data } = await this.send("Page.captureScreenshot", { format: "png" });
    fs.writeFileSync(file, Buffer.from(data, "base64"));
  }

  // A key as a keyboard gives it: `key` and `code` as a KeyboardEvent has them, `modifiers` the
  // protocol's bits (1 Alt, 2 Ctrl, 4 Meta, 8 Shift), `text` what it types.
  async press(key, code, { modifiers = 0, text, keyCode = 0 } = {}) {
    const base = { key, code, modifiers, windowsVirtualKeyCode: keyCode, nativeVirtualKeyCode: keyCode };
    await this.send("Input.dispatchKeyEvent", { type: text ? "keyDown" : "rawKeyDown", text, ...base });
    await this.send("Input.dispatchKeyEvent", { type: "keyUp", ...base });
  }

  async holdKey(key, code, keyCode, down) {
    await this.send("Input.dispatchKeyEvent", {
      type: down ? "rawKeyDown" : "keyUp", key, code, windowsVirtualKeyCode: keyCode,
      modifiers: key === "Alt" && down ? 1 : 0,
    });
  }

  async type(text) {
    for (const character of text) {
      const upper = character.toUpperCase();
      const code = /[a-z]/i.test(character) ? "Key" + upper : /[0-9]/.test(character) ? "Digit" + character
        : character === "." ? "Period" : "";
      await this.press(character, code, { text: character, keyCode: upper.charCodeAt(0) });
    }
  }

  async click(x, y) {
    await this.send("Input.dispatchMouseEvent", { type: "mouseMoved", x, y });
    await this.send("Input.dispatchMouseEvent", { type: "mousePressed", x, y, button: "left", buttons: 1, clickCount: 1 });
    await this.send("Input.dispatchMouseEvent", { type: "mouseReleased", x, y, button: "left", buttons: 0, clickCount: 1 });
  }

  // A finger's tap: touched and lifted at once.
  async tap(x, y) {
    await this.send("Input.dispatchTouchEvent", { type: "touchStart", touchPoints: [{ x, y }] });
    await this.send("Input.dispatchTouchEvent", { type: "touchEnd", touchPoints: [] });
  }

  async close() {
    try {
      await Promise.race([this.send("Browser.close", {}, null), sleep(3000)]);
    } catch (error) {
      // Already gone.
    }
    const gone = await Promise.race([this.exited.then(() => true), sleep(5000).then(() => false)]);
    if (!gone) this.child.kill("SIGKILL");  // our own child, by the handle we started it with
    fs.rmSync(this.profile, { recursive: true, force: true });
  }
}

function sleep(ms) {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

module.exports = { Browser, sleep };

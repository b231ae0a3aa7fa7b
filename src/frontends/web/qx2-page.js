// The page around the reader: loads the picture file, starts the program, draws what it hands
// over into the canvas, and passes keys, pointer, touch and wheel to it. Loaded before qx2.js,
// which picks up `Module` from here.
"use strict";

(function () {
  const reader = document.getElementById("reader");
  const canvas = document.getElementById("screen");
  const message = document.getElementById("message");
  const sharpBox = document.getElementById("sharp");
  const fullscreenButton = document.getElementById("fullscreen");
  // Desynchronized: the canvas's updates go to the screen on their own, without a frame of the
  // whole page each time (the title's marquee changes a few cells many times a second).
  const context = canvas.getContext("2d", { alpha: false, desynchronized: true });

  // What tests and the curious can read: when the first picture was drawn (ms since the page's
  // navigation began), how often the program has waited for input (it does once it shows its
  // menus), the downloads offered, whether the program has ended.
  const stats = { firstPicture: null, pictures: 0, inputWaits: 0, downloads: [], ended: null };
  window.qx2Stats = stats;

  // The program's code is compiled as it arrives, while the runtime's script still loads.
  const programCode = fetch("qx2.wasm").then((response) => {
    if (!response.ok) throw new Error("qx2.wasm: " + response.status + " " + response.statusText);
    const type = (response.headers.get("Content-Type") || "").split(";")[0].trim();
    if (WebAssembly.compileStreaming && type === "application/wasm") return WebAssembly.compileStreaming(response);
    // A server that does not name the type: compiled once it is all here.
    return response.arrayBuffer().then((bytes) => WebAssembly.compile(bytes));
  });

  const pictureFile = fetch("vga.dat").then((response) => {
    if (!response.ok) throw new Error("vga.dat: " + response.status + " " + response.statusText);
    return response.arrayBuffer();
  });

  // ---- Waits: the program's thread comes back here while it waits.

  let wakeUp = null;
  function wake() {
    if (!wakeUp) return;
    const resume = wakeUp;
    wakeUp = null;
    resume();
  }

  // Timers that are set from one another's callbacks wait at least 4 ms; the last few
  // milliseconds of a precise sleep go round the message loop instead.
  const channel = new MessageChannel();
  let afterMessage = null;
  channel.port1.onmessage = () => {
    const next = afterMessage;
    afterMessage = null;
    if (next) next();
  };
  function nextTask(callback) {
    afterMessage = callback;
    channel.port2.postMessage(null);
  }

  const pageCalls = {
    place(x, y, width, height, canvasWidth, canvasHeight, smooth) {
      const ratio = window.devicePixelRatio || 1;
      pageCalls.showDrawn();
      if (canvas.width !== canvasWidth || canvas.height !== canvasHeight) {
        canvas.width = canvasWidth;
        canvas.height = canvasHeight;
        image = null;
      }
      // Smooth, the page's style keeps the frame in place at once as the page changes size; the
      // program's frame is the same.
      canvas.classList.toggle("fit", smooth);
      canvas.style.left = smooth ? "" : x / ratio + "px";
      canvas.style.top = smooth ? "" : y / ratio + "px";
      canvas.style.width = smooth ? "" : width / ratio + "px";
      canvas.style.height = smooth ? "" : height / ratio + "px";
      canvas.style.imageRendering = smooth ? "auto" : "pixelated";
      sharpBox.checked = !smooth;
    },
    // The rectangle of the program's image of the canvas goes up at once, or at `showAt` when
    // that is still to come (the program leaves the image as it is until then, or until it
    // calls showDrawn).
    draw(heap, pointer, width, height, x, y, dirtyWidth, dirtyHeight, showAt) {
      if (!image || image.data.buffer !== heap.buffer || imagePointer !== pointer ||
          image.width !== width || image.height !== height) {
        image = new ImageData(new Uint8ClampedArray(heap.buffer, pointer, width * height * 4), width, height);
        imagePointer = pointer;
      }
      waiting.push([x, y, dirtyWidth, dirtyHeight]);
      const wait = showAt - performance.now();
      if (wait <= 0) pageCalls.showDrawn();
      else if (showTimer === null) showTimer = setTimeout(pageCalls.showDrawn, Math.ceil(wait));
    },
    showDrawn() {
      if (showTimer !== null) clearTimeout(showTimer);
      showTimer = null;
      if (!waiting.length) return;
      // The program's memory may have grown since, which leaves the old view of it empty.
      if (image.data.byteLength === 0) {
        image = new ImageData(new Uint8ClampedArray(Module.HEAPU8.buffer, imagePointer, image.width * image.height * 4),
                              image.width, image.height);
      }
      for (const [x, y, dirtyWidth, dirtyHeight] of waiting) context.putImageData(image, 0, 0, x, y, dirtyWidth, dirtyHeight);
      waiting.length = 0;
      if (stats.firstPicture === null) {
        stats.firstPicture = performance.now();
        message.hidden = true;
      }
      stats.pictures++;
    },
    hidePointer(hidden) {
      reader.classList.toggle("program-pointer", hidden);
    },
    download(name, bytes, type) {
      const url = URL.createObjectURL(new Blob([bytes], { type }));
      const link = document.createElement("a");
      link.href = url;
      link.download = name;
      document.body.appendChild(link);
      link.click();
      link.remove();
      setTimeout(() => URL.revokeObjectURL(url), 60000);
      stats.downloads.push({ name, size: bytes.length });
    },
    waitForInput(milliseconds) {
      stats.inputWaits++;
      return new Promise((resolve) => {
        // Timers count whole milliseconds and drop the fraction: rounded up, the wait ends at
        // the moment it was asked for, not a little before it, to be asked for again.
        const timer = setTimeout(done, Math.ceil(milliseconds));
        function done() {
          clearTimeout(timer);
          if (wakeUp === done) wakeUp = null;
          resolve();
        }
        wakeUp = done;
      });
    },
    sleep(milliseconds) {
      // Always through one task at least, so that even a sleep of nothing lets the browser in.
      // A clock that stands still across many tasks is a virtual one (a headless browser's
      // --virtual-time-budget), which moves only for timers: then timers it is.
      const end = performance.now() + milliseconds;
      return new Promise((resolve) => {
        let last = -1, still = 0;
        function check() {
          const now = performance.now();
          still = now === last ? still + 1 : 0;
          last = now;
          const left = end - now;
          if (left <= 0) resolve();
          else if (left >= 8) setTimeout(check, left - 5);
          else if (still > 50) setTimeout(check, left);
          else nextTask(check);
        }
        nextTask(check);
      });
    },
    ended(status) {
      stats.ended = status;
      showMessage("The reader has closed.", "Read it again", () => location.reload());
    },
  };
  let image = null;
  let imagePointer = 0;
  const waiting = [];  // rectangles drawn to go up at a later moment
  let showTimer = null;

  function showMessage(text, buttonText, action) {
    message.textContent = text;
    if (buttonText) {
      const button = document.createElement("button");
      button.type = "button";
      button.textContent = buttonText;
      button.addEventListener("click", action);
      message.append(" ", button);
    }
    message.hidden = false;
  }

  // ---- The program.

  let running = false;
  // Calls into the program go straight to its exports: the runtime's ccall would take a call
  // made while the program waits for the program's own wait ending.
  function call(name, ...values) {
    if (!running) return 0;
    const result = Module["_" + name](...values);
    wake();
    return result;
  }
  // The two strings at the program's text buffer, 128 bytes each at most.
  function strings(first, second) {
    const buffer = Module._qx2_text_buffer();
    Module.stringToUTF8(first, buffer, 128);
    Module.stringToUTF8(second, buffer + 128, 128);
    return [buffer, buffer + 128];
  }

  window.Module = {
    qx2Page: pageCalls,
    instantiateWasm(imports, receive) {
      programCode.then((code) => WebAssembly.instantiate(code, imports).then((instance) => receive(instance, code)))
        .catch((error) => showMessage("The reader could not be loaded: " + error.message));
      return {};
    },
    preRun: [() => {
      Module.addRunDependency("vga.dat");
      pictureFile.then((bytes) => {
        Module.FS.writeFile("/vga.dat", new Uint8Array(bytes));
      }, (error) => {
        // The program says itself that its pictures are missing.
        console.warn("qx2: the picture file could not be loaded: " + error.message);
      }).finally(() => Module.removeRunDependency("vga.dat"));
    }],
    onRuntimeInitialized() {
      // The size first: the program draws its first picture as soon as it has one.
      running = true;
      sendSize();
      Module.callMain([]);
      reader.focus();
    },
    onAbort(what) {
      running = false;
      showMessage("The reader stopped: " + what);
    },
    print(text) { console.log(text); },
    printErr(text) { console.warn(text); },
  };

  // ---- The picture's place.

  function sendSize() {
    const ratio = window.devicePixelRatio || 1;
    const box = reader.getBoundingClientRect();
    call("qx2_resized", Math.round(box.width * ratio), Math.round(box.height * ratio));
  }
  new ResizeObserver(sendSize).observe(reader);

  sharpBox.addEventListener("change", () => {
    call("qx2_set_sharp", sharpBox.checked ? 1 : 0);
    reader.focus();
  });

  function toggleFullscreen() {
    if (document.fullscreenElement) {
      document.exitFullscreen();
    } else if (reader.requestFullscreen) {
      reader.requestFullscreen().catch(() => {});
    }
    reader.focus();
  }
  fullscreenButton.addEventListener("click", toggleFullscreen);

  // ---- Keyboard.

  const shiftHeld = { ShiftLeft: false, ShiftRight: false };
  function modifierBits(event) {
    if (event.code in shiftHeld) shiftHeld[event.code] = event.type === "keydown";
    let left = shiftHeld.ShiftLeft, right = shiftHeld.ShiftRight;
    if (!event.shiftKey) left = right = false;
    else if (!left && !right) left = true;
    const lock = (name) => event.getModifierState && event.getModifierState(name);
    return (left ? 1 : 0) | (right ? 2 : 0) | (event.ctrlKey ? 4 : 0) | (event.altKey ? 8 : 0) |
           (lock("NumLock") ? 16 : 0) | (lock("CapsLock") ? 32 : 0);
  }
  // Keys typed into the page's own controls stay theirs.
  function forControls(event) {
    return event.target instanceof HTMLInputElement || event.target instanceof HTMLButtonElement;
  }

  window.addEventListener("keydown", (event) => {
    if (!running || forControls(event) || event.isComposing || event.metaKey) return;
    const [code, key] = strings(event.code, event.key);
    const result = call("qx2_key_down", code, key, modifierBits(event), event.repeat ? 1 : 0);
    if (result !== 0) event.preventDefault();
    if (result === 2 && !event.repeat) toggleFullscreen();
  });
  window.addEventListener("keyup", (event) => {
    if (!running || forControls(event)) return;
    call("qx2_key_up", modifierBits(event));
    if (event.key === "Alt") event.preventDefault();
  });
  window.addEventListener("blur", () => {
    shiftHeld.ShiftLeft = shiftHeld.ShiftRight = false;
    call("qx2_key_up", 0);
  });

  // ---- Mouse, pen and touch: positions in device pixels from the reader's corner.

  function place(event) {
    const ratio = window.devicePixelRatio || 1;
    const box = reader.getBoundingClientRect();
    return [(event.clientX - box.left) * ratio, (event.clientY - box.top) * ratio];
  }
  reader.addEventListener("pointermove", (event) => {
    const [x, y] = place(event);
    call("qx2_pointer_moved", x, y);
  });
  function buttons(event) {
    const [x, y] = place(event);
    call("qx2_buttons", event.buttons & 7, x, y);
  }
  reader.addEventListener("pointerdown", (event) => {
    reader.focus();
    reader.setPointerCapture(event.pointerId);
    buttons(event);
    event.preventDefault();
  });
  reader.addEventListener("pointerup", buttons);
  reader.addEventListener("pointercancel", buttons);
  reader.addEventListener("pointerleave", (event) => {
    if (event.pointerType === "mouse") call("qx2_pointer_left");
  });
  reader.addEventListener("contextmenu", (event) => event.preventDefault());
  reader.addEventListener("wheel", (event) => {
    const perNotch = event.deltaMode === 1 ? 3 : event.deltaMode === 2 ? 1 : 100;
    call("qx2_wheel", -event.deltaY / perNotch);
    event.preventDefault();
  }, { passive: false });
})();

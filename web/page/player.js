// The page around the decoder module: files from the picker, a drop or the
// URL fragment (#file=NAME), the canvas, the keys and the test hooks
// (#file=NAME&frame=N&dump=1, &dump=audio, &dump=speed).
'use strict';

var Module = {
  // The module writes its diagnostic lines to the console.
  print: function (text) { console.log(text); },
  printErr: function (text) { console.warn(text); },
  onRuntimeInitialized: function () { Page.start(); },
};

var Page = (function () {
  // The module's actions, by key (the Linux player's keys).
  var actions = {
    ' ': 1, 'Enter': 2, ',': 3, '.': 4, 'PageDown': 4, 'Escape': 5,
    'ArrowRight': 6, 'ArrowLeft': 7, 'ArrowUp': 8, 'ArrowDown': 9, 'Home': 10,
    '9': 11, '0': 12, 'm': 13, 'M': 13,
  };
  var PICTURE = 1, ENDED = 2, FAILED = 4, SKIP = 8, STOPPED = 16;
  var PAUSE = 1;

  var canvas, context2d, status, message;
  var playlist = [], current = -1, playing = false;
  // Sound waits for the user's first gesture, as browsers require.
  var soundGated = false;
  // Time to the first frame, from the start of the page's navigation.
  var firstFrameMs;

  function $(id) { return document.getElementById(id); }

  function withString(text, use) {
    var size = Module.lengthBytesUTF8(text) + 1;
    var pointer = Module._malloc(size);
    Module.stringToUTF8(text, pointer, size);
    try { return use(pointer); } finally { Module._free(pointer); }
  }

  function moduleMessage() { return Module.UTF8ToString(Module._quorb_page_message()); }

  function setState(state) { document.body.dataset.state = state; }

  function say(text) {
    message.textContent = text;
    fitCanvas();
  }

  function showStatus() {
    if (!playing) return;
    var frames = Module._quorb_page_frames();
    var text = playlist[current] + ': frame ' + (Module._quorb_page_frame() + 1) + ' of ' + frames;
    if (Module._quorb_page_paused()) text += soundGated ? ' (click or press a key to play)' : ' (paused)';
    text += ', volume ' + Module._quorb_page_volume() + '%';
    status.textContent = text;
  }

  // The canvas holds the file's own pixels; the browser scales it to fit
  // beside the message.
  function fitCanvas() {
    if (canvas.hidden) return;
    var stage = $('stage');
    var height = stage.clientHeight - (message.textContent ? message.offsetHeight + 16 : 0) - 8;
    var scale = Math.min(stage.clientWidth / canvas.width, height / canvas.height);
    if (!(scale > 0)) scale = 1;
    canvas.style.width = Math.floor(canvas.width * scale) + 'px';
    canvas.style.height = Math.floor(canvas.height * scale) + 'px';
  }

  // The module's last picture, RGBA with the palette applied, onto the canvas.
  function draw() {
    var width = Module._quorb_page_output_width(), height = Module._quorb_page_output_height();
    if (!width || !height) return;
    if (canvas.width !== width || canvas.height !== height || canvas.hidden) {
      canvas.width = width;
      canvas.height = height;
      canvas.hidden = false;
      $('hint').hidden = true;
      fitCanvas();
    }
    var bytes = new Uint8ClampedArray(Module.HEAPU8.buffer, Module._quorb_page_output(), width * height * 4);
    context2d.putImageData(new ImageData(bytes, width, height), 0, 0);
    if (firstFrameMs === undefined) {
      firstFrameMs = performance.now();
      document.body.dataset.firstFrameMs = firstFrameMs.toFixed(1);
    }
  }

  function audioContext() {
    if (Module.audioContext === undefined) {
      var Context = window.AudioContext || window.webkitAudioContext;
      Module.audioContext = Context ? new Context() : null;
    }
    return Module.audioContext;
  }

  // Copies a file's bytes into the module under its name.
  function addFile(name, buffer) {
    var bytes = new Uint8Array(buffer);
    var pointer = Module._malloc(bytes.length || 1);
    Module.HEAPU8.set(bytes, pointer);
    withString(name, function (p) { Module._quorb_page_add_file(p, pointer, bytes.length); });
  }

  function fetchFile(name) {
    return fetch(name).then(function (response) {
      if (!response.ok) throw new Error(name + ' could not be loaded (HTTP ' + response.status + ').');
      return response.arrayBuffer();
    }, function () {
      throw new Error(name + ' could not be loaded.');
    }).then(function (buffer) {
      addFile(name, buffer);
      return name;
    });
  }

  function fail(text) {
    playing = false;
    say(text);
    setState('error');
    status.textContent = '';
  }

  function open(name) {
    say('');
    // The module's sound devices play on the page's one context.
    var context = audioContext();
    var ok = withString(name, function (p) { return Module._quorb_page_open(p); });
    draw();
    if (!ok) {
      fail(moduleMessage());
      return false;
    }
    playing = true;
    setState('playing');
    if (context && context.state !== 'running') {
      soundGated = true;
      Module._quorb_page_act(PAUSE);
    }
    showStatus();
    return true;
  }

  function playEntry(index) {
    current = index;
    var entry = playlist[index];
    if (entry === undefined) {
      playing = false;
      return;
    }
    open(entry);
  }

  function handle(result) {
    if (result & PICTURE) draw();
    if (result & FAILED) fail(moduleMessage());
    if (result & STOPPED) {
      playing = false;
      say(moduleMessage());
      setState('stopped');
      status.textContent = '';
    }
    if (result & (SKIP | ENDED)) {
      if (current + 1 < playlist.length) {
        playEntry(current + 1);
      } else if (result & SKIP) {
        Module._quorb_page_close();
        playing = false;
        setState('stopped');
        status.textContent = playlist[current] + ': skipped';
      } else {
        setState('ended');
        status.textContent = playlist[current] + ': played to the end (space plays it again)';
      }
      return;
    }
    if (playing) showStatus();
  }

  function tick() {
    if (playing) handle(Module._quorb_page_tick());
    requestAnimationFrame(tick);
  }

  // The first gesture lets the sound start; a pause the gate made ends.
  function ungate() {
    var context = audioContext();
    if (!soundGated || !context) return;
    context.resume().then(function () {
      if (soundGated && playing && Module._quorb_page_paused()) Module._quorb_page_act(PAUSE);
      soundGated = false;
      showStatus();
    });
  }

  function onKey(event) {
    if (event.ctrlKey || event.altKey || event.metaKey) return;
    var action = actions[event.key];
    // Any key lets the sound start; space or Enter then only start playing.
    var gated = soundGated;
    ungate();
    // PageUp goes back to the file before in the list.
    if (event.key === 'PageUp') {
      event.preventDefault();
      if (current > 0) playEntry(current - 1);
      return;
    }
    if (action === undefined) return;
    event.preventDefault();
    if (gated && (action === 1 || action === 2)) return;
    if (playing || action >= 11) handle(Module._quorb_page_act(action));
  }

  function playFiles(files) {
    if (!files.length) return;
    Module._quorb_page_close();
    var names = [];
    var reads = Array.prototype.map.call(files, function (file) {
      names.push(file.name);
      return file.arrayBuffer().then(function (buffer) { addFile(file.name, buffer); });
    });
    Promise.all(reads).then(function () {
      playlist = names;
      ungate();
      playEntry(0);
    }, function () {
      fail('The files could not be read.');
    });
  }

  function base64(bytes) {
    var text = '';
    for (var i = 0; i < bytes.length; i += 0x8000)
      text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    return btoa(text);
  }

  function writeResult(id, text) {
    var element = document.createElement('pre');
    element.id = id;
    element.hidden = true;
    element.textContent = text;
    document.body.appendChild(element);
  }

  // The test hooks and the speed figure.
  function runHook(name, params) {
    var dump = params.get('dump');
    if (dump === 'audio') {
      var ok = withString(name, function (p) { return Module._quorb_page_dump_track(p, 0); });
      if (!ok) return fail(moduleMessage());
      var bytes = Module.HEAPU8.subarray(Module._quorb_page_output(),
                                         Module._quorb_page_output() + Module._quorb_page_output_size());
      writeResult('audio-dump', base64(bytes));
      setState('done');
      return;
    }
    if (dump === 'speed') {
      var nanoseconds = withString(name, function (p) { return Module._quorb_page_time_decoding(p); });
      if (nanoseconds < 0) return fail(moduleMessage());
      writeResult('decode-speed', nanoseconds.toFixed(3));
      setState('done');
      return;
    }
    playlist = [name];
    current = 0;
    if (!open(name)) return;
    var frame = params.get('frame');
    if (frame !== null) {
      if (!Module._quorb_page_paused()) Module._quorb_page_act(PAUSE);
      var shown = Module._quorb_page_show(Number(frame) >>> 0);
      draw();
      if (!shown) return fail(moduleMessage());
      showStatus();
    }
    if (dump === '1') {
      // The canvas holds the frame at 1x, whatever the page's scale.
      writeResult('frame-dump', canvas.toDataURL('image/png'));
      setState('done');
    }
  }

  function start() {
    canvas = $('screen');
    context2d = canvas.getContext('2d');
    status = $('status');
    message = $('message');
    status.textContent = 'Ready.';
    setState('ready');
    window.addEventListener('resize', fitCanvas);
    document.addEventListener('keydown', onKey);
    document.addEventListener('pointerdown', function () { ungate(); });
    $('picker').addEventListener('change', function (event) { playFiles(event.target.files); });
    document.addEventListener('dragover', function (event) {
      event.preventDefault();
      document.body.classList.add('dragging');
    });
    document.addEventListener('dragleave', function () { document.body.classList.remove('dragging'); });
    document.addEventListener('drop', function (event) {
      event.preventDefault();
      document.body.classList.remove('dragging');
      playFiles(event.dataTransfer.files);
    });
    requestAnimationFrame(tick);

    var params = new URLSearchParams(location.hash.slice(1));
    var name = params.get('file');
    if (name) {
      status.textContent = 'Loading ' + name + '…';
      fetchFile(name).then(function () { runHook(name, params); }).catch(function (error) {
        console.error(error);
        fail(error.message || String(error));
      });
    }
  }

  return { start: start };
})();

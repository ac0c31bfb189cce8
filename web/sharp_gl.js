// The picture drawn as the window draws it: enlarged by whole factors with
// nearest neighbour, then smoothed to the final size. A column or row that
// falls between two of the picture's is mixed from them with the window's
// own weights (of 256) and the window's rounding down
// (src/host/sdl/scaler.cpp), so the two show the same pixels.
//
// WebGL 2 draws it, where the browser draws WebGL on a graphics card (or
// `anySpeed` is given, as the tests do): drawn in software, the whole
// picture costs more than the browser enlarging the 320 x 200 picture itself.
'use strict';

window.grimbleSharpGl = function (canvas, anySpeed) {
  const attributes = {
    alpha: false, antialias: false, depth: false, stencil: false, desynchronized: true,
    failIfMajorPerformanceCaveat: !anySpeed,
  };
  // Tried on a canvas of its own first: one that has had a WebGL context
  // can never draw in 2D.
  const trial = document.createElement('canvas').getContext('webgl2', attributes);
  if (!trial) return null;
  const info = trial.getExtension('WEBGL_debug_renderer_info');
  const renderer = info ? String(trial.getParameter(info.UNMASKED_RENDERER_WEBGL)) : '';
  const lose = trial.getExtension('WEBGL_lose_context');
  if (lose) lose.loseContext();
  // Browsers without a usable graphics card draw WebGL in software, and do
  // not always say so through the attribute.
  if (!anySpeed && /SwiftShader|llvmpipe|softpipe|software|Basic Render/i.test(renderer)) return null;
  const gl = canvas.getContext('webgl2', attributes);
  if (!gl) return null;

  const vertexShader = `#version 300 es
    // One triangle that covers the canvas.
    void main() {
      vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
      gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
    }`;
  const fragmentShader = `#version 300 es
    precision highp float;
    precision highp int;
    uniform sampler2D picture;  // 320 x 200, row 0 the top
    uniform sampler2D across;   // for each column: the two picture columns and the weight
    uniform sampler2D down;     // for each row, the top one first
    uniform float height;
    out vec4 colour;
    vec3 at(float x, float y) {
      return floor(texelFetch(picture, ivec2(x, y), 0).rgb * 255.0 + 0.5);
    }
    vec3 mixed(vec3 a, vec3 b, float w) { return floor((a * (256.0 - w) + b * w) / 256.0); }
    void main() {
      vec3 c = texelFetch(across, ivec2(gl_FragCoord.x, 0), 0).xyz;
      vec3 r = texelFetch(down, ivec2(height - gl_FragCoord.y, 0), 0).xyz;
      // Across first, as the window does, then down.
      vec3 upper = mixed(at(c.x, r.x), at(c.y, r.x), c.z);
      vec3 lower = mixed(at(c.x, r.y), at(c.y, r.y), c.z);
      colour = vec4(mixed(upper, lower, r.z) / 255.0, 1.0);
    }`;

  // For each of `size` output pixels: the picture's two pixels it lies
  // between and the weight of the second, as the window's scaler works them out.
  function taps(size, pageSize, factor) {
    const out = new Float32Array(size * 4);
    const enlarged = pageSize * factor;
    const step = enlarged / size;
    for (let i = 0; i < size; ++i) {
      const at = Math.min(Math.max((i + 0.5) * step - 0.5, 0), enlarged - 1);
      const left = Math.floor(at);
      const right = Math.min(left + 1, enlarged - 1);
      let first = Math.floor(left / factor), second = Math.floor(right / factor), weight = 0;
      if (first !== second) weight = Math.round((at - left) * 256);
      if (weight === 0) second = first;
      if (weight === 256) [first, weight] = [second, 0];
      out.set([first, second, weight, 0], i * 4);
    }
    return out;
  }
  const factor = (size, pageSize) => Math.min(8, Math.max(1, Math.ceil(size / pageSize)));

  function texture(unit) {
    const t = gl.createTexture();
    gl.activeTexture(gl.TEXTURE0 + unit);
    gl.bindTexture(gl.TEXTURE_2D, t);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.NEAREST);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, gl.NEAREST);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE);
    return t;
  }
  function compile(type, source) {
    const s = gl.createShader(type);
    gl.shaderSource(s, source);
    gl.compileShader(s);
    if (!gl.getShaderParameter(s, gl.COMPILE_STATUS)) throw new Error(gl.getShaderInfoLog(s));
    return s;
  }

  let program, heightAt, picture, across, down;
  function setUp() {
    program = gl.createProgram();
    gl.attachShader(program, compile(gl.VERTEX_SHADER, vertexShader));
    gl.attachShader(program, compile(gl.FRAGMENT_SHADER, fragmentShader));
    gl.linkProgram(program);
    if (!gl.getProgramParameter(program, gl.LINK_STATUS)) throw new Error(gl.getProgramInfoLog(program));
    gl.useProgram(program);
    picture = texture(0);
    gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA8, 320, 200, 0, gl.RGBA, gl.UNSIGNED_BYTE, null);
    across = texture(1);
    down = texture(2);
    gl.uniform1i(gl.getUniformLocation(program, 'picture'), 0);
    gl.uniform1i(gl.getUniformLocation(program, 'across'), 1);
    gl.uniform1i(gl.getUniformLocation(program, 'down'), 2);
    heightAt = gl.getUniformLocation(program, 'height');
  }
  try {
    setUp();
  } catch (e) {
    console.error(`grimblewheel: WebGL cannot draw the picture (${e.message}); the browser enlarges it`);
    return null;
  }

  let width = 0, height = 0;
  const largest = gl.getParameter(gl.MAX_TEXTURE_SIZE);
  const drawer = {
    restored: null,  // set by the page: puts the whole picture again
    // The canvas's size in the screen's own pixels.
    resize(w, h) {
      w = Math.max(1, Math.min(largest, w));
      h = Math.max(1, Math.min(largest, h));
      if (w === width && h === height) return;
      [width, height] = [w, h];
      canvas.width = w;
      canvas.height = h;
      gl.viewport(0, 0, w, h);
      gl.activeTexture(gl.TEXTURE1);
      gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA32F, w, 1, 0, gl.RGBA, gl.FLOAT, taps(w, 320, factor(w, 320)));
      gl.activeTexture(gl.TEXTURE2);
      gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA32F, h, 1, 0, gl.RGBA, gl.FLOAT, taps(h, 200, factor(h, 200)));
      gl.uniform1f(heightAt, h);
    },
    // The box `width` x `rows` at `left`, `top` of the picture, from whole
    // rows of RGBA that begin with row `top`.
    put(rgba, top, rows, left, boxWidth) {
      gl.activeTexture(gl.TEXTURE0);
      gl.pixelStorei(gl.UNPACK_ROW_LENGTH, 320);
      gl.pixelStorei(gl.UNPACK_SKIP_PIXELS, left);
      gl.texSubImage2D(gl.TEXTURE_2D, 0, left, top, boxWidth, rows, gl.RGBA, gl.UNSIGNED_BYTE,
        new Uint8Array(rgba.buffer, rgba.byteOffset, rgba.length));
      gl.pixelStorei(gl.UNPACK_ROW_LENGTH, 0);
      gl.pixelStorei(gl.UNPACK_SKIP_PIXELS, 0);
    },
    draw() {
      if (width && !gl.isContextLost()) gl.drawArrays(gl.TRIANGLES, 0, 3);
    },
  };
  // A graphics card that resets loses everything on it: made again.
  canvas.addEventListener('webglcontextlost', (e) => e.preventDefault());
  canvas.addEventListener('webglcontextrestored', () => {
    setUp();
    const [w, h] = [width, height];
    width = height = 0;
    drawer.resize(w, h);
    if (drawer.restored) drawer.restored();
  });
  return drawer;
};

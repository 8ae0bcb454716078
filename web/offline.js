// The one-file page's start (tatitati.html): the module is in the page itself, deflate-
// compressed in base 85 (single_file.py), and Emscripten's start takes it from here instead of
// fetching tatitati.wasm, which a page opened from the file system cannot.
// The inspector's module is a file beside the served page; this one file goes without it.
var tatitatiOneFile = true;
var Module = {
  instantiateWasm: function (imports, receive) {
    // The bytes of `text`, "LENGTH:DIGITS": every five digits (of kAlphabet, the most significant
    // first) four bytes, big-endian, of which the first LENGTH are the module's.
    function unpack(text) {
      var kAlphabet =
        '!"#$%&()*+,-./0123456789:;=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[]^_`abcdefghijklmnopqrstuvwx';
      var digit = new Uint8Array(128);
      for (var i = 0; i < kAlphabet.length; ++i) digit[kAlphabet.charCodeAt(i)] = i;
      var colon = text.indexOf(':'),
        length = Number(text.slice(0, colon));
      var bytes = new Uint8Array(length + 4),
        view = new DataView(bytes.buffer);
      for (var at = colon + 1, to = 0; to < length; at += 5, to += 4) {
        var n = 0;
        for (var k = 0; k < 5; ++k) n = n * 85 + digit[text.charCodeAt(at + k)];
        view.setUint32(to, n);
      }
      return bytes.subarray(0, length);
    }
    var packed = unpack('PACKED_MODULE');
    var unpacked = new Blob([packed]).stream().pipeThrough(new DecompressionStream('deflate-raw'));
    new Response(unpacked)
      .arrayBuffer()
      .then(function (binary) {
        return WebAssembly.instantiate(binary, imports);
      })
      .then(function (result) {
        receive(result.instance);
      });
    return {};
  },
};

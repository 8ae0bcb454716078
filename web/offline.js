// The one-file page's start (tatitati.html): the module is in the page itself, deflate-
// compressed in base64, and Emscripten's start takes it from here instead of fetching
// tatitati.wasm, which a page opened from the file system cannot.
// The inspector's module is a file beside the served page; this one file goes without it.
var tatitatiOneFile = true;
var Module = {
  instantiateWasm: function (imports, receive) {
    var packed = Uint8Array.from(atob('PACKED_MODULE'), function (c) {
      return c.charCodeAt(0);
    });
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

// The page's inspector (inspect.js) in a Web Worker: the inspector's module (inspector.js,
// inspector.wasm) runs here, off the page's own thread, and answers each question in turn:
// {inspect: [machine, free memory, frame]} with {frame, palette} (the frame inspected, and
// `--explain palette`'s text), {explain: [x, y]} with the pixel's text.
importScripts('inspector.js');
TatitatiInspector().then(function (inspector) {
  function explain(x, y) {
    return inspector.ccall('tatitati_explain', 'string', ['number', 'number'], [x, y]);
  }
  onmessage = function (e) {
    var question = e.data,
      answer;
    if (question.inspect) {
      var frame = inspector.ccall(
        'tatitati_inspect',
        'number',
        ['string', 'number', 'number'],
        question.inspect,
      );
      answer = {frame: frame, palette: explain(-1, 0)};
    } else {
      answer = explain(question.explain[0], question.explain[1]);
    }
    postMessage({answer: answer});
  };
  postMessage({ready: true});
});

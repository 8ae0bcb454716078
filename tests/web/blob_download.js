// The screenshot's file as the page hands it to the browser (the Blob behind the download
// link), for the drivers whose browser would otherwise ask where to save it: the hook is put in
// first, then the button clicked, then the file read back, so that no call waits on another.
'use strict';

async function blobDownload(page, selector) {
  await page.evaluate(() => {
    const create = URL.createObjectURL,
      click = HTMLAnchorElement.prototype.click;
    let blob = null;
    window.tatitatiDownload = null;
    URL.createObjectURL = (object) => ((blob = object), create(object));
    HTMLAnchorElement.prototype.click = function () {
      URL.createObjectURL = create;
      HTMLAnchorElement.prototype.click = click;
      const name = this.download;
      blob.arrayBuffer().then((buffer) => {
        let binary = '';
        const bytes = new Uint8Array(buffer);
        for (let i = 0; i < bytes.length; i += 0x8000)
          binary += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
        window.tatitatiDownload = {name, data: btoa(binary)};
      });
    };
  });
  await page.click(selector);
  const file = await page.evaluate(
    () =>
      new Promise((resolve) => {
        const poll = () =>
          window.tatitatiDownload ? resolve(window.tatitatiDownload) : setTimeout(poll, 10);
        poll();
      }),
  );
  return {name: file.name, data: Buffer.from(file.data, 'base64')};
}

module.exports = {blobDownload};

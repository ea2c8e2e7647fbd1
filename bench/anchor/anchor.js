// The yardstick in the browser: tickwait.com in the DOS emulator of the
// js-dos package (bench/browser_cpu.sh copies its files beside this page).
// window.anchor.running turns true once the program has started.
window.anchor = { running: false, error: null };
fetch('tickwait.com')
  .then((r) => r.arrayBuffer())
  .then((bytes) => {
    Dos(document.getElementById('screen'), { wdosboxUrl: 'wdosbox.js' }).ready((fs, main) => {
      fs.createFile('TICKWAIT.COM', new Uint8Array(bytes));
      main(['-c', 'TICKWAIT.COM']).then(() => { window.anchor.running = true; });
    });
  })
  .catch((e) => { window.anchor.error = String(e); });

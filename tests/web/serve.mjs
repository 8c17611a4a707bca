// A static server for the page on a loopback port, for the page tests until room-server
// serves the page itself. Prints the address, then serves until killed.
//   node tests/web/serve.mjs DIR [--gzip]
import { serve } from './chrome.mjs';
const s = await serve(process.argv[2], { gzip: process.argv.includes('--gzip') });
console.log(s.url);

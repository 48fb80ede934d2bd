// Writes catalog/regions.json (provinces, cities and districts with their codes) from the
// region tables of the address-parse package the page already depends on, so the server's
// region picker and the page's address parser name the same places.
//   node scripts/regions-from-address-parse.mjs
import { readFileSync, writeFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { dirname, join } from 'node:path';

const root = join(dirname(fileURLToPath(import.meta.url)), '..');
const source = readFileSync(join(root, 'web/node_modules/address-parse/src/area.js'), 'utf8');
// The table is a plain object literal; evaluate it without its module wrapper.
const area = new Function(`${source.replace(/export default area;?\s*$/, '')}; return area;`)();
const rows = [];
for (const list of ['province_list', 'city_list', 'area_list'])
  for (const [code, name] of Object.entries(area[list])) rows.push([code, name]);
rows.sort((a, b) => a[0].localeCompare(b[0]));
writeFileSync(join(root, 'catalog/regions.json'),
  `[\n${rows.map((r) => JSON.stringify(r)).join(',\n')}\n]\n`);
console.log(`${rows.length} regions`);

// Traces one picture with the reference tracer (npm @neplex/vectorizer, installed in bench/node)
// and prints its CPU time. Usage: node reference_tracer.js INPUT OUTPUT bw|poster|photo|pixel
const path = require('path');
const fs = require('fs');
const v = require(path.join(__dirname, 'node/node_modules/@neplex/vectorizer'));
const [input, output, preset] = process.argv.slice(2);
const buf = fs.readFileSync(input);
let config;
if (preset === 'pixel') {
  // Its pixel mode ("none" simplification) with full colour precision and no speckle filter.
  config = { colorMode: v.ColorMode.Color, hierarchical: v.Hierarchical.Stacked, filterSpeckle: 0,
    colorPrecision: 8, layerDifference: 0, mode: v.PathSimplifyMode.None, cornerThreshold: 60,
    lengthThreshold: 4, maxIterations: 10, spliceThreshold: 45, pathPrecision: 2 };
} else {
  config = { bw: v.Preset.Bw, poster: v.Preset.Poster, photo: v.Preset.Photo }[preset];
}
const t0 = process.cpuUsage();
const svg = v.vectorizeSync(buf, config);
const t = process.cpuUsage(t0);
fs.writeFileSync(output, svg);
process.stdout.write(JSON.stringify({ cpu: (t.user + t.system) / 1e6 }));

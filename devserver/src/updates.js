// The update endpoint: offers the release in the updates folder (the
// manifest and archives that `make package` writes) when it is newer than
// the caller's version, and serves the archives.

import { createReadStream, promises as fs } from "node:fs";
import path from "node:path";

/** Compares "1.2.3[-pre][+build]" texts by their numeric core, then pre-release. */
export function newerThan(a, b) {
  const parse = (v) => {
    const [core, pre = ""] = String(v).replace(/^v+/, "").split("+")[0].split(/-(.*)/s);
    return { nums: core.split(".").map((n) => Number.parseInt(n, 10) || 0), pre };
  };
  const x = parse(a);
  const y = parse(b);
  for (let i = 0; i < 3; i++) if (x.nums[i] !== y.nums[i]) return x.nums[i] > y.nums[i];
  if (!x.pre !== !y.pre) return !x.pre;
  return x.pre > y.pre;
}

/** Answers GET /desktop/update/{target}/{arch}/{version}: [status, manifest|null]. */
export async function updateManifest(updatesDir, baseUrl, currentVersion) {
  if (!updatesDir) return [204, null];
  let manifest;
  try {
    manifest = JSON.parse(await fs.readFile(path.join(updatesDir, "manifest.json"), "utf8"));
  } catch {
    return [204, null];
  }
  if (!newerThan(manifest.version, decodeURIComponent(currentVersion))) return [204, null];
  // Archive addresses written as bare file names are served from here.
  const absolute = (url) => (/^[a-z]+:/i.test(url) ? url : `${baseUrl}/updates/${encodeURIComponent(url)}`);
  if (manifest.platforms) {
    for (const entry of Object.values(manifest.platforms)) entry.url = absolute(entry.url);
  } else if (manifest.url) {
    manifest.url = absolute(manifest.url);
  }
  return [200, manifest];
}

/**
 * Streams one archive of the updates folder; false when there is none by that
 * name. With `pauseMs`, the archive goes out in 64 KiB pieces that far apart,
 * as over a slow line.
 */
export async function serveArchive(updatesDir, name, res, pauseMs = 0) {
  if (!updatesDir || !/^[\w.-]+$/.test(name) || name.startsWith(".")) return false;
  const file = path.join(updatesDir, name);
  let stat;
  try {
    stat = await fs.stat(file);
  } catch {
    return false;
  }
  if (!stat.isFile()) return false;
  res.writeHead(200, { "content-type": "application/octet-stream", "content-length": stat.size });
  const stream = createReadStream(file, { highWaterMark: 64 * 1024 });
  if (!pauseMs) {
    stream.pipe(res);
    return true;
  }
  for await (const piece of stream) {
    if (!res.write(piece)) await new Promise((resolve) => res.once("drain", resolve));
    await new Promise((resolve) => setTimeout(resolve, pauseMs));
  }
  res.end();
  return true;
}

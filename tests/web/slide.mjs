// A sliding-tile solver for the test: weighted A* on Manhattan distance
// with linear conflicts (quick, not shortest). cells: tile numbers by
// cell, 0 the gap; the goal is 1..n-1 in order, the gap last. Returns the
// cells whose tile slides into the gap, in order, or null.
export function solveSliding(cells, w, h, weight = 1.6, limit = 3000000) {
  const n = w * h;
  const goalOf = (v) => (v === 0 ? n - 1 : v - 1);
  function heur(s) {
    let d = 0;
    for (let i = 0; i < n; i++) {
      const v = s[i];
      if (!v) continue;
      const g = goalOf(v);
      d += Math.abs((i % w) - (g % w)) + Math.abs(Math.floor(i / w) - Math.floor(g / w));
    }
    // Linear conflicts in rows and columns.
    for (let y = 0; y < h; y++)
      for (let a = 0; a < w; a++) {
        const va = s[y * w + a];
        if (!va || Math.floor(goalOf(va) / w) !== y) continue;
        for (let c = a + 1; c < w; c++) {
          const vc = s[y * w + c];
          if (vc && Math.floor(goalOf(vc) / w) === y && goalOf(vc) < goalOf(va)) d += 2;
        }
      }
    for (let x = 0; x < w; x++)
      for (let a = 0; a < h; a++) {
        const va = s[a * w + x];
        if (!va || goalOf(va) % w !== x) continue;
        for (let c = a + 1; c < h; c++) {
          const vc = s[c * w + x];
          if (vc && goalOf(vc) % w === x && goalOf(vc) < goalOf(va)) d += 2;
        }
      }
    return d;
  }
  const key = (s) => String.fromCharCode(...s);
  const start = Uint8Array.from(cells);
  const seen = new Map();
  // A binary heap of [f, g, state, gap, parentKey, moveCell].
  const heap = [];
  const push = (e) => {
    heap.push(e);
    let i = heap.length - 1;
    while (i > 0) {
      const p = (i - 1) >> 1;
      if (heap[p][0] <= heap[i][0]) break;
      [heap[p], heap[i]] = [heap[i], heap[p]];
      i = p;
    }
  };
  const pop = () => {
    const top = heap[0], last = heap.pop();
    if (heap.length) {
      heap[0] = last;
      let i = 0;
      for (;;) {
        const l = 2 * i + 1, r = l + 1;
        let m = i;
        if (l < heap.length && heap[l][0] < heap[m][0]) m = l;
        if (r < heap.length && heap[r][0] < heap[m][0]) m = r;
        if (m === i) break;
        [heap[m], heap[i]] = [heap[i], heap[m]];
        i = m;
      }
    }
    return top;
  };
  push([weight * heur(start), 0, start, start.indexOf(0), null, -1]);
  const parent = new Map();
  let expanded = 0;
  while (heap.length && expanded < limit) {
    const [, g, s, gap, pk, mv] = pop();
    const k = key(s);
    if (parent.has(k)) continue;
    parent.set(k, [pk, mv]);
    expanded++;
    if (heur(s) === 0) {
      const moves = [];
      let cur = k;
      while (parent.get(cur)[0] !== null) {
        const [p, m] = parent.get(cur);
        moves.push(m);
        cur = p;
      }
      return moves.reverse();
    }
    const gx = gap % w, gy = Math.floor(gap / w);
    for (const [dx, dy] of [[1, 0], [-1, 0], [0, 1], [0, -1]]) {
      const x = gx + dx, y = gy + dy;
      if (x < 0 || x >= w || y < 0 || y >= h) continue;
      const t = y * w + x;
      const ns = s.slice();
      ns[gap] = ns[t];
      ns[t] = 0;
      const nk = key(ns);
      if (parent.has(nk)) continue;
      const ng = g + 1;
      if (seen.has(nk) && seen.get(nk) <= ng) continue;
      seen.set(nk, ng);
      push([ng + weight * heur(ns), ng, ns, t, k, t]);
    }
  }
  return null;
}

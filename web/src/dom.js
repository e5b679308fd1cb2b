// Small helpers for building the page: elements are made with their text
// set as text, never parsed from HTML.

export const $ = (id) => document.getElementById(id);

// el('span', { class: 'move', dataset: { ply: 3 }, title: '...' }, 'e4')
export function el(tag, props = {}, ...children) {
  const e = document.createElement(tag);
  for (const [key, value] of Object.entries(props)) {
    if (value === undefined || value === null) continue;
    if (key === 'class') e.className = value;
    else if (key === 'dataset') for (const [k, v] of Object.entries(value)) e.dataset[k] = String(v);
    else if (key === 'text') e.textContent = value;
    else e.setAttribute(key, String(value));
  }
  e.append(...children);
  return e;
}

export function range(a, b) {
  const out = [];
  for (let i = a; i <= b; i++) out.push(i);
  return out;
}

export function fillSelect(select, values, chosen, label = (v) => String(v)) {
  select.replaceChildren(
    ...values.map((v) => {
      const o = el('option', { value: v }, label(v));
      if (String(v) === String(chosen)) o.selected = true;
      return o;
    }),
  );
}

// Runs fn at the next frame, once however often it is asked for before then.
export function onNextFrame(fn) {
  let scheduled = false;
  return () => {
    if (scheduled) return;
    scheduled = true;
    requestAnimationFrame(() => {
      scheduled = false;
      fn();
    });
  };
}

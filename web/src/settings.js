// Settings kept between visits, in the browser's local storage.
import { $ } from './dom.js';

const SETTINGS_KEY = 'tolmarin-page-settings';

function stored() {
  try {
    return JSON.parse(localStorage.getItem(SETTINGS_KEY)) || {};
  } catch (e) {
    return {};
  }
}

export const settings = Object.assign(
  { multipv: 1, threads: 0, hash: 64, graphDepth: 12, playTime: 2, playSkill: 10, clock: 'none', sound: true, network: true },
  stored(),
);

export function saveSettings() {
  try {
    localStorage.setItem(SETTINGS_KEY, JSON.stringify(settings));
  } catch (e) {
    /* private windows may refuse storage; the defaults serve */
  }
}

// One handler for every setting shown by a control: a table of
// { id, key, apply, kind }. The control shows the setting kept; a change
// keeps the new one and applies it (apply(value), if given).
export function bindSettings(table) {
  for (const { id, key, apply, kind = 'number' } of table) {
    const control = $(id);
    const read = () => (kind === 'check' ? control.checked : kind === 'text' ? control.value : Number(control.value));
    control.addEventListener('change', () => {
      settings[key] = read();
      saveSettings();
      if (apply) apply(settings[key]);
    });
  }
}

// Shows a setting in its control (once the control's choices are filled).
export function showSetting(id, key) {
  const control = $(id);
  if (control.type === 'checkbox') control.checked = Boolean(settings[key]);
  else control.value = String(settings[key]);
}

// The one message box over the page: errors stay until closed, warnings
// and notes go by themselves.
import { $ } from './dom.js';

let messageTimer = null;

export function showMessage(text, kind = 'error') {
  $('message-text').textContent = text;
  const box = $('message');
  box.className = `message ${kind}`;
  box.hidden = false;
  clearTimeout(messageTimer);
  if (kind !== 'error') messageTimer = setTimeout(() => (box.hidden = true), kind === 'info' ? 3000 : 10000);
}

export function hideMessage() {
  $('message').hidden = true;
}

export function wireMessages() {
  $('message-close').addEventListener('click', hideMessage);
}

export async function copyText(text, what) {
  try {
    await navigator.clipboard.writeText(text);
    showMessage(`${what} copied.`, 'info');
  } catch (e) {
    showMessage(`The browser refused the clipboard; the ${what.toLowerCase()} is in the field.`, 'warning');
  }
}

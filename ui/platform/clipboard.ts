// Writing plain text to the system clipboard: the asynchronous clipboard of the web view, or,
// where that refuses, the document's copy command on a hidden text field.

export async function writeClipboardText(text: string): Promise<void> {
  try {
    if (!navigator.clipboard?.writeText) throw new Error('sin portapapeles asíncrono');
    await navigator.clipboard.writeText(text);
    return;
  } catch (first) {
    const area = document.createElement('textarea');
    area.value = text;
    area.setAttribute('readonly', '');
    area.style.position = 'fixed';
    area.style.opacity = '0';
    document.body.appendChild(area);
    try {
      area.select();
      if (!document.execCommand('copy')) throw first;
    } finally {
      area.remove();
    }
  }
}

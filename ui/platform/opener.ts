// Hands paths and addresses to the system's handlers. Only mailto:, tel:, http: and https:
// addresses may be opened; the host refuses any other.
import { post } from './transport';

/** Opens a file or folder with the program the system has for it. */
export async function openPath(path: string): Promise<void> {
  await post('opener', { op: 'open_path', path });
}

/** Opens an address (a web page in the browser, a mail address in the mail program). */
export async function openUrl(url: string | URL): Promise<void> {
  await post('opener', { op: 'open_url', url: String(url) });
}

/** Shows the item selected in its folder in the file manager. */
export async function revealItemInDir(path: string): Promise<void> {
  await post('opener', { op: 'reveal', path });
}

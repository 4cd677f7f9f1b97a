// Event descriptions are HTML written by the backend. Only text, inline
// formatting and web, mail or telephone links survive; every kept link opens
// in a new window so that the host's link rule hands it to the browser
// instead of navigating the page away.
import createDOMPurify, { type DOMPurify } from "dompurify";

const INLINE_TAGS = [
  "a", "b", "strong", "i", "em", "u", "s", "del", "ins", "mark", "small",
  "sub", "sup", "code", "kbd", "abbr", "cite", "q", "span", "br",
];

let purifier: DOMPurify | null = null;

function instance(): DOMPurify {
  if (purifier) return purifier;
  const p = createDOMPurify(window);
  p.addHook("afterSanitizeAttributes", (node) => {
    if (node.nodeName === "A" && node.hasAttribute("href")) {
      node.setAttribute("target", "_blank");
      node.setAttribute("rel", "noopener noreferrer");
    }
  });
  purifier = p;
  return p;
}

export function sanitizeDescription(html: string): string {
  return instance().sanitize(String(html ?? ""), {
    ALLOWED_TAGS: INLINE_TAGS,
    ALLOWED_ATTR: ["href", "title"],
    ALLOWED_URI_REGEXP: /^(?:https?:|mailto:|tel:)/i,
    ALLOW_DATA_ATTR: false,
    ALLOW_ARIA_ATTR: false,
  });
}

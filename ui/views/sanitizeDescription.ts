// Event descriptions are HTML written by the backend. The engine's own parser
// reads them into an inert document (nothing in it runs or loads), and only
// text, inline formatting and web, mail or telephone links are copied out of
// it as React elements. The result is never turned back into markup, so no
// second parse can read it differently from the first. Every kept link opens
// in a new window so that the host's link rule hands it to the browser
// instead of navigating the page away.
import { createElement, Fragment, type ReactNode } from "react";

const INLINE_TAGS = new Set([
  "a", "b", "strong", "i", "em", "u", "s", "del", "ins", "mark", "small",
  "sub", "sup", "code", "kbd", "abbr", "cite", "q", "span", "br",
]);

// Elements dropped with everything inside; any other element that is not
// kept is unwrapped, so its text stays.
const DROPPED_WITH_CONTENT = new Set([
  "script", "style", "template", "noscript", "noembed", "noframes", "iframe",
  "object", "textarea", "title", "select", "xmp",
]);

const LINK_SCHEMES = /^(?:https?|mailto|tel):/i;
const HTML_NAMESPACE = "http://www.w3.org/1999/xhtml";

function copyChildren(parent: Node): ReactNode[] {
  const out: ReactNode[] = [];
  for (const child of parent.childNodes) {
    if (child.nodeType === Node.TEXT_NODE) {
      out.push(child.nodeValue);
    } else if (child.nodeType === Node.ELEMENT_NODE) {
      const element = child as Element;
      // SVG and MathML content is dropped whole.
      if (element.namespaceURI !== HTML_NAMESPACE) continue;
      const tag = element.localName;
      if (DROPPED_WITH_CONTENT.has(tag)) continue;
      if (!INLINE_TAGS.has(tag)) {
        out.push(...copyChildren(element));
        continue;
      }
      const props: Record<string, string> = {};
      const title = element.getAttribute("title");
      if (title !== null) props.title = title;
      const href = tag === "a" ? element.getAttribute("href") : null;
      if (href !== null && LINK_SCHEMES.test(href)) {
        props.href = href;
        props.target = "_blank";
        props.rel = "noopener noreferrer";
      }
      out.push(tag === "br" ? createElement(tag, props) : createElement(tag, props, ...copyChildren(element)));
    }
  }
  return out;
}

/** The description's safe part, ready to render. */
export function sanitizeDescription(html: string): ReactNode {
  const document = new DOMParser().parseFromString(String(html ?? ""), "text/html");
  return createElement(Fragment, null, ...copyChildren(document.body));
}

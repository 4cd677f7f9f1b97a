// Event descriptions are HTML written by the backend. The engine's own parser
// reads them into an inert document (nothing in it runs or loads), and only
// text, inline formatting and web, mail or telephone links are copied out of
// it as React elements. The result is never turned back into markup, so no
// second parse can read it differently from the first. Every kept link opens
// in a new window so that the host's link rule hands it to the browser
// instead of navigating the page away.
//
// The link text is the backend's to choose, so a kept link says where it
// really goes: its title is the address it opens (the description's own title
// is dropped) and the destination's host, mail recipient or number is shown
// after its text, isolated from it. A link whose recipient or number would not
// be shown as it is (bidi controls, invisible characters, runs of spaces) is
// not kept. Block boundaries become line breaks, so paragraphs and list
// items do not run together.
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

// Unwrapped elements that start and end a line of their own.
const BLOCK_TAGS = new Set([
  "address", "article", "aside", "blockquote", "center", "dd", "details", "dialog", "div", "dl",
  "dt", "fieldset", "figcaption", "figure", "footer", "form", "h1", "h2", "h3", "h4", "h5", "h6",
  "header", "hgroup", "hr", "legend", "li", "listing", "main", "menu", "nav", "ol", "p", "plaintext",
  "pre", "section", "summary", "table", "tbody", "tfoot", "thead", "tr", "caption", "ul",
]);

const LINK_SCHEMES = /^(?:https?|mailto|tel):/i;
const HTML_NAMESPACE = "http://www.w3.org/1999/xhtml";
// The only fields a kept mail link may fill in; recipients in the query
// (to, cc, bcc) and any other header are dropped.
const MAIL_FIELDS = new Set(["subject", "body"]);

interface Link {
  href: string;
  destination: string;
}

function decoded(text: string): string {
  try {
    return decodeURIComponent(text);
  } catch {
    return text;
  }
}

function mailLink(href: string): Link {
  const rest = href.slice("mailto:".length);
  const question = rest.indexOf("?");
  const recipients = question < 0 ? rest : rest.slice(0, question);
  const fields =
    question < 0
      ? []
      : rest
          .slice(question + 1)
          .split("&")
          .filter((pair) => MAIL_FIELDS.has(decoded(pair.split("=")[0]).toLowerCase()));
  return {
    href: "mailto:" + recipients + (fields.length ? "?" + fields.join("&") : ""),
    destination: decoded(recipients),
  };
}

// Characters that change how text is shown without being seen themselves:
// format characters (bidi controls, zero-width ones), controls and the other
// default-ignorable code points.
const INVISIBLE = /[\p{Cf}\p{Cc}\p{Default_Ignorable_Code_Point}]/gu;

/** The destination as it would look on screen: invisible characters gone,
 *  every run of white space one space. */
function shownForm(destination: string): string {
  return destination.replace(INVISIBLE, "").replace(/\s+/gu, " ").trim();
}

function linkTo(url: URL): Link | null {
  if (url.protocol === "mailto:") return mailLink(url.href);
  if (url.protocol === "tel:") return { href: url.href, destination: decoded(url.pathname) };
  // The engine's form of the host: lower case, and an international name in
  // its ASCII (punycode) spelling, so look-alike letters show as what they are.
  return url.hostname ? { href: url.href, destination: url.hostname } : null;
}

/** The link as it will be opened, with what it reaches; null when not kept. */
function keptLink(raw: string | null): Link | null {
  if (raw === null || !LINK_SCHEMES.test(raw)) return null;
  let url: URL;
  try {
    url = new URL(raw);
  } catch {
    return null;
  }
  const link = linkTo(url);
  // A recipient or number whose shown form is not what the link carries
  // (reordered by bidi controls, padded with invisible characters or spaces)
  // would lie about where it goes: such a link is not kept.
  return link && shownForm(link.destination) === link.destination ? link : null;
}

/** What the walk has emitted so far: a line break is owed once a block
 *  began or ended after some content, and is paid before the next content. */
interface Walk {
  hasContent: boolean;
  breakOwed: boolean;
}

function payOwedBreak(out: ReactNode[], walk: Walk): void {
  if (walk.breakOwed) out.push(createElement("br"));
  walk.breakOwed = false;
}

function blockBoundary(walk: Walk): void {
  if (walk.hasContent) walk.breakOwed = true;
}

function copyChildren(parent: Node, walk: Walk): ReactNode[] {
  const out: ReactNode[] = [];
  for (const child of parent.childNodes) {
    if (child.nodeType === Node.TEXT_NODE) {
      const text = child.nodeValue ?? "";
      // White space between blocks is not content of its own.
      if (walk.breakOwed && text.trim() === "") continue;
      payOwedBreak(out, walk);
      out.push(text);
      walk.hasContent = true;
    } else if (child.nodeType === Node.ELEMENT_NODE) {
      const element = child as Element;
      // SVG and MathML content is dropped whole.
      if (element.namespaceURI !== HTML_NAMESPACE) continue;
      const tag = element.localName;
      if (DROPPED_WITH_CONTENT.has(tag)) continue;
      if (!INLINE_TAGS.has(tag)) {
        const block = BLOCK_TAGS.has(tag);
        if (block) blockBoundary(walk);
        out.push(...copyChildren(element, walk));
        if (block) blockBoundary(walk);
        continue;
      }
      if (tag === "br") {
        // A break of the description's own settles any owed one.
        walk.breakOwed = false;
        walk.hasContent = false;
        out.push(createElement("br"));
        continue;
      }
      const props: Record<string, unknown> = {};
      const link = tag === "a" ? keptLink(element.getAttribute("href")) : null;
      const title = element.getAttribute("title");
      if (link) {
        props.href = link.href;
        props.title = link.href;
        props.target = "_blank";
        props.rel = "noopener noreferrer";
        props.draggable = false;
      } else if (title !== null) {
        props.title = title;
      }
      payOwedBreak(out, walk);
      const inner = copyChildren(element, walk);
      // Isolated from the link's text, so bidi controls there cannot reorder it.
      if (link) inner.push(" ", createElement("span", { className: "link-host", dir: "ltr" }, "(" + link.destination + ")"));
      out.push(createElement(tag, props, ...inner));
      walk.hasContent = true;
    }
  }
  return out;
}

/** The description's safe part, ready to render. */
export function sanitizeDescription(html: string): ReactNode {
  const document = new DOMParser().parseFromString(String(html ?? ""), "text/html");
  const walk: Walk = { hasContent: false, breakOwed: false };
  return createElement(Fragment, null, ...copyChildren(document.body, walk));
}

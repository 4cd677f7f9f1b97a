import { cleanup, render } from "@testing-library/react";
import fc from "fast-check";
import { describe, expect, it } from "vitest";
import { sanitizeDescription } from "./sanitizeDescription";

function parse(html: string): HTMLElement {
  return render(<div>{sanitizeDescription(html)}</div>).container.firstElementChild as HTMLElement;
}

describe("event description sanitising", () => {
  it.each([
    ["script element", `Hi<script>alert(1)</script>`, "Hi"],
    ["image with onerror", `<img src=x onerror="alert(1)">Loot`, "Loot"],
    ["handler on an inline element", `<b onclick="alert(1)" onmouseover="x()">bold</b>`, "bold"],
    ["javascript: link", `<a href="javascript:alert(1)">click</a>`, "click"],
    ["obfuscated javascript: link", `<a href=" jav&#x09;ascript:alert(1)">click</a>`, "click"],
    ["data: link", `<a href="data:text/html,<script>alert(1)</script>">x</a>`, "x"],
    ["iframe", `<iframe src="https://evil.example"></iframe>after`, "after"],
    ["style element", `<style>body{display:none}</style>text`, "text"],
    ["style attribute", `<span style="background:url(https://evil.example/t)">s</span>`, "s"],
    ["svg with script", `<svg><script>alert(1)</script><a href="https://x.example">s</a></svg>ok`, "ok"],
    ["form and input", `<form action="https://evil.example"><input name="p"></form>done`, "done"],
    ["object and embed", `<object data="x.swf"></object><embed src="x">end`, "end"],
    ["meta refresh", `<meta http-equiv="refresh" content="0;url=https://evil.example">m`, "m"],
    ["markup hidden in a textarea", `<textarea><img src=x onerror=alert(1)></textarea>t`, "t"],
    ["mathml wrapper", `<math><mi><style><img src=x onerror=alert(1)></style></mi></math>z`, "z"],
    ["comment that closes early", `<!--><img src=x onerror=alert(1)>-->c`, "c"],
  ])("%s leaves nothing that runs or loads", (_name, html, text) => {
    const out = parse(html);
    expect(out.textContent).toContain(text);
    expect(out.querySelector("script, style, iframe, img, svg, form, input, object, embed, meta")).toBeNull();
    for (const el of out.querySelectorAll("*")) {
      for (const attr of el.getAttributeNames()) {
        expect(attr.startsWith("on") || attr === "style" || attr === "src").toBe(false);
      }
      const href = el.getAttribute("href");
      if (href !== null) expect(href).toMatch(/^(https?:|mailto:|tel:)/);
    }
    expect(out.innerHTML).not.toMatch(/javascript:|alert\(/i);
  });

  it("keeps inline formatting and web, mail and telephone links", () => {
    const out = parse(
      `You found <b>12</b> <em>spice</em>. See <a href="https://nebulark.example/log">the log</a>, ` +
        `<a href="mailto:crew@nebulark.example">mail</a> or <a href="tel:+15550100">call</a>.`,
    );
    expect(out.querySelector("b")?.textContent).toBe("12");
    expect(out.querySelector("em")?.textContent).toBe("spice");
    const links = [...out.querySelectorAll("a")];
    expect(links.map((a) => a.getAttribute("href"))).toEqual([
      "https://nebulark.example/log",
      "mailto:crew@nebulark.example",
      "tel:+15550100",
    ]);
    for (const a of links) {
      // A plain press on a kept link goes to the browser, never navigates the page.
      expect(a.getAttribute("target")).toBe("_blank");
      expect(a.getAttribute("draggable")).toBe("false");
    }
    expect(out.textContent).toBe(
      "You found 12 spice. See the log (nebulark.example), mail (crew@nebulark.example) or call (+15550100).",
    );
  });

  it.each([
    [
      "text and title that name another site",
      `<a href="https://evil.example" title="https://nebulark.example/login">https://nebulark.example/login</a>`,
      "https://evil.example/",
      "https://nebulark.example/login (evil.example)",
    ],
    [
      "credentials that look like the host",
      `<a href="https://nebulark.example@evil.example/x">Nebulark</a>`,
      "https://nebulark.example@evil.example/x",
      "Nebulark (evil.example)",
    ],
    [
      "a look-alike international name",
      `<a href="https://nebul\u0430rk.example/">nebulark.example</a>`,
      "https://xn--nebulrk-6fg.example/",
      "nebulark.example (xn--nebulrk-6fg.example)",
    ],
    [
      "an upper-case scheme and host",
      `<a href="HTTPS://Nebulark.EXAMPLE/Log">log</a>`,
      "https://nebulark.example/Log",
      "log (nebulark.example)",
    ],
    [
      "a mail link with extra recipients and headers",
      `<a href="mailto:crew@nebulark.example?cc=spy@evil.example&subject=Hi%20crew&bcc=x@evil.example&body=Fly&to=y@evil.example&attach=/etc/passwd">mail</a>`,
      "mailto:crew@nebulark.example?subject=Hi%20crew&body=Fly",
      "mail (crew@nebulark.example)",
    ],
    [
      "a mail link that only fills in recipients",
      `<a href="mailto:?to=spy@evil.example&SUBJECT=x">mail</a>`,
      "mailto:?SUBJECT=x",
      "mail ()",
    ],
  ])("a kept link shows where it goes: %s", (_name, html, href, text) => {
    const link = parse(html).querySelector("a")!;
    expect(link.getAttribute("href")).toBe(href);
    expect(link.getAttribute("title")).toBe(href);
    expect(link.textContent).toBe(text);
  });

  it.each([
    ["a mail recipient reversed by a bidi override", "mailto:%E2%80%AEmoc.elpmaxe.live@ecila"],
    ["a mail recipient with an isolate", "mailto:crew%E2%81%A6@nebulark.example"],
    ["a mail recipient with a zero-width space", "mailto:crew@nebulark%E2%80%8B.example"],
    ["a mail recipient pushed out of sight by spaces", "mailto:crew@nebulark.example%20%20%20%20%20%20spy@evil.example"],
    ["a mail recipient with a line break", "mailto:crew@nebulark.example%0Aspy@evil.example"],
    ["a number reversed by a bidi embedding", "tel:+1%E2%80%AB5550100"],
    ["a number with a soft hyphen", "tel:+1555%C2%AD0100"],
    ["a number with a no-break space", "tel:+1%C2%A05550100"],
  ])("a link whose shown destination would differ from where it goes is not kept: %s", (_name, href) => {
    const out = parse(`<a href="${href}">write to us</a>`);
    expect(out.textContent).toBe("write to us");
    expect(out.querySelector("a")?.hasAttribute("href")).toBe(false);
  });

  it("keeps a plainly written number and shows where a link goes apart from its text", () => {
    const out = parse(`<a href="tel:+1 555 0100">\u202Ecall</a>`);
    expect(out.querySelector("a")?.getAttribute("href")).toBe("tel:+1 555 0100");
    // Isolated, so the override in the link's text cannot reorder it.
    const host = out.querySelector(".link-host")!;
    expect(host.textContent).toBe("(+1 555 0100)");
    expect(host.getAttribute("dir")).toBe("ltr");
  });

  it.each([
    ["paragraphs", "<p>Found</p><p>12 spice</p>", "Found|12 spice"],
    ["list items", "Loot:<ul>\n  <li>gas</li>\n  <li>ore</li>\n</ul>done", "Loot:|gas|ore|done"],
    ["nested blocks add one break", "<div><div><p>a</p></div></div><div><p>b</p></div>", "a|b"],
    ["headings and rules", "<h3>Title</h3>text<hr>end", "Title|text|end"],
    ["table rows", "<table><tr><td>x</td></tr><tr><td>y</td></tr></table>", "x|y"],
    ["an own break settles the owed one", "<p>a<br></p><p>b</p>", "a|b"],
    ["inline text stays on its line", "<b>one</b> <i>two</i>", "one two"],
    ["no break before the first or after the last block", "<p>only</p>", "only"],
  ])("block boundaries become line breaks: %s", (_name, html, lines) => {
    const out = parse(html);
    const text = [...out.childNodes].map((n) => (n.nodeName === "BR" ? "|" : n.textContent)).join("");
    expect(text.trim()).toBe(lines);
    expect(out.querySelector("p, div, ul, li, h3, hr, table")).toBeNull();
  });

  it("drops relative and other-scheme link targets but keeps the text", () => {
    const out = parse(`<a href="/desktop/state">rel</a> <a href="ftp://x.example">ftp</a> <a href="nebulark://localhost/">app</a>`);
    expect(out.textContent).toBe("rel ftp app");
    for (const a of out.querySelectorAll("a")) expect(a.hasAttribute("href")).toBe(false);
  });
});

// Generated descriptions: markup built from the pieces attacks are made of,
// nested at random, and stray text around it.
const TAGS = [
  "a", "b", "i", "span", "p", "div", "br", "script", "style", "img", "svg", "math", "mi", "iframe",
  "textarea", "template", "noscript", "object", "embed", "form", "input", "meta", "link", "base", "title",
  "select", "option", "xmp", "table", "td", "li", "video", "source", "button", "details", "annotation-xml",
];
const ATTRIBUTES = [
  "href", "src", "onclick", "onerror", "onload", "style", "title", "xlink:href", "formaction", "srcdoc",
  "action", "data", "dir", "class", "id", "target", "ping", "download", "background",
];
const VALUES = fc.oneof(
  fc.constantFrom(
    "javascript:alert(1)", " JaVaScRiPt:alert(1)", "java\tscript:alert(1)", "&#106;avascript:alert(1)",
    "data:text/html,<script>alert(1)</script>", "DATA:,x", "vbscript:x", "//evil.example/x", "/relative",
    "https://nebulark.example/log", "http://nebulark.example@evil.example/", "https://evil.example:8443/?q=1#f",
    "https://xn--nebulrk-6fg.example/", "https://nebul\u0430rk.example/", "HTTPS://EVIL.EXAMPLE",
    "mailto:crew@nebulark.example?cc=spy@evil.example&subject=hi", "mailto:%E2%80%AEmoc.live@x",
    "mailto:a@x.example%20%20%20b@y.example", "tel:+15550100", "tel:+1%E2%80%8B555", "tel:+1 555 0100",
    "https://a.example/\u202e", "alert(1)", "\"><script>alert(1)</script>",
  ),
  fc.string({ maxLength: 12 }),
);
const TEXT = fc.oneof(
  fc.string({ maxLength: 10 }),
  fc.constantFrom("<", ">", "&amp;", "&lt;script&gt;", "\u202e", "\u2066", "\u200b", "<!--", "-->", "<![CDATA[", "]]>"),
);

const { markup } = fc.letrec<{ markup: string; element: string }>((tie) => ({
  markup: fc.oneof(
    { depthSize: "small", withCrossShrink: true },
    TEXT,
    fc.array(tie("element"), { maxLength: 4 }).map((parts) => parts.join("")),
  ),
  element: fc
    .tuple(
      fc.constantFrom(...TAGS),
      fc.array(fc.tuple(fc.constantFrom(...ATTRIBUTES), VALUES), { maxLength: 3 }),
      tie("markup"),
      fc.boolean(),
    )
    .map(([tag, attributes, inner, closed]) => {
      const attrs = attributes.map(([name, value]) => ` ${name}="${value.replace(/"/g, "&quot;")}"`).join("");
      return `<${tag}${attrs}>${inner}${closed ? `</${tag}>` : ""}`;
    }),
}));

const KEPT_TAGS = new Set([
  "a", "b", "strong", "i", "em", "u", "s", "del", "ins", "mark", "small", "sub", "sup", "code", "kbd", "abbr",
  "cite", "q", "span", "br",
]);
const KEPT_ATTRIBUTES = new Set(["href", "title", "target", "rel", "draggable", "class", "dir"]);

/** Where a link opens, as the address it carries says: the host of a web
 *  address, the recipients of a mail link, the number of a phone link. */
function destinationOf(href: string): string {
  const url = new URL(href);
  if (url.protocol === "mailto:") return decodeURIComponent(href.slice("mailto:".length).split("?")[0]);
  if (url.protocol === "tel:") return decodeURIComponent(url.pathname);
  return url.hostname;
}

describe("event description sanitising under generated input", () => {
  it("nothing that runs or loads survives, and every kept link shows where it goes", () => {
    fc.assert(
      fc.property(fc.oneof(markup, fc.string()), (html) => {
        const out = parse(html);
        for (const element of out.querySelectorAll("*")) {
          expect(KEPT_TAGS.has(element.localName), element.localName).toBe(true);
          expect(element.namespaceURI).toBe("http://www.w3.org/1999/xhtml");
          for (const name of element.getAttributeNames()) expect(KEPT_ATTRIBUTES.has(name), name).toBe(true);
        }
        for (const link of out.querySelectorAll("[href]")) {
          const href = link.getAttribute("href")!;
          expect(link.localName).toBe("a");
          expect(["http:", "https:", "mailto:", "tel:"]).toContain(new URL(href).protocol);
          expect(link.getAttribute("title")).toBe(href);
          const shown = link.lastElementChild!;
          expect(shown.className).toBe("link-host");
          expect(shown.textContent).toBe(`(${destinationOf(href)})`);
          expect(shown.textContent).not.toMatch(/[\p{Cf}\p{Cc}]|\s\s/u);
        }
        cleanup();
      }),
      { numRuns: 300 },
    );
  }, 120_000);
});

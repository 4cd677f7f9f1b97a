import { render } from "@testing-library/react";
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

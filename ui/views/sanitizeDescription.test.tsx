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
      `<p>You found <b>12</b> <em>spice</em>. See <a href="https://nebulark.example/log">the log</a>, ` +
        `<a href="mailto:crew@nebulark.example">mail</a> or <a href="tel:+15550100">call</a>.</p>`,
    );
    expect(out.querySelector("b")?.textContent).toBe("12");
    expect(out.querySelector("em")?.textContent).toBe("spice");
    const links = [...out.querySelectorAll("a")];
    expect(links.map((a) => a.getAttribute("href"))).toEqual([
      "https://nebulark.example/log",
      "mailto:crew@nebulark.example",
      "tel:+15550100",
    ]);
    // A plain press on a kept link goes to the browser, never navigates the page.
    for (const a of links) expect(a.getAttribute("target")).toBe("_blank");
    expect(out.querySelector("p")).toBeNull();
    expect(out.textContent).toBe("You found 12 spice. See the log, mail or call.");
  });

  it("drops relative and other-scheme link targets but keeps the text", () => {
    const out = parse(`<a href="/desktop/state">rel</a> <a href="ftp://x.example">ftp</a> <a href="nebulark://localhost/">app</a>`);
    expect(out.textContent).toBe("rel ftp app");
    for (const a of out.querySelectorAll("a")) expect(a.hasAttribute("href")).toBe(false);
  });
});

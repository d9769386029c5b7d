// The dashboard page: the program hands it one object through setRepresentedObject and its look through
// setTheme. Every text of the object is inserted as text, never as markup.
"use strict";

var dashboard = { object: null };

function el(tag, className, text) {
  var node = document.createElement(tag);
  if (className)
    node.className = className;
  if (text !== undefined && text !== null)
    node.textContent = String(text);
  return node;
}

function svg(tag, attributes) {
  var node = document.createElementNS("http://www.w3.org/2000/svg", tag);
  for (var key in attributes)
    node.setAttribute(key, String(attributes[key]));
  return node;
}

function label(strings, key) {
  return strings && typeof strings[key] === "string" ? strings[key] : key;
}

// The tax text is lines of "<amount> <code>" ended by "<br>": each line becomes a text line of its own.
function taxLines(text) {
  var box = el("span");
  var lines = String(text || "").split("<br>").filter(function (line) { return line.length > 0; });
  if (lines.length === 0)
    lines = ["–"];
  lines.forEach(function (line, index) {
    if (index > 0)
      box.appendChild(document.createElement("br"));
    box.appendChild(document.createTextNode(line));
  });
  return box;
}

function range(minDate, maxDate) {
  if (!minDate && !maxDate)
    return "";
  return minDate === maxDate ? minDate : minDate + " – " + maxDate;
}

function card(title, value, isTax) {
  var node = el("div", "card");
  node.appendChild(el("div", "label", title));
  var box = el("div", isTax ? "value lines" : "value");
  if (isTax)
    box.appendChild(taxLines(value));
  else
    box.textContent = value || "–";
  node.appendChild(box);
  return node;
}

function numberFormat(locale) {
  try {
    return new Intl.NumberFormat(String(locale || "").replace("_", "-") || undefined, { maximumFractionDigits: 0 });
  } catch (e) {
    return new Intl.NumberFormat(undefined, { maximumFractionDigits: 0 });
  }
}

function drawChart(object) {
  var host = document.getElementById("bars");
  host.textContent = "";
  var chart = object.barChart || {};
  var labels = Array.isArray(chart.labels) ? chart.labels : [];
  var items = Array.isArray(chart.items) ? chart.items : [];
  var count = Math.min(labels.length, items.length);
  if (count === 0) {
    host.appendChild(el("div", "empty", "–"));
    return;
  }
  var width = Math.max(host.clientWidth, 200);
  var height = 180, top = 14, bottom = 22;
  var max = 0;
  for (var i = 0; i < count; ++i)
    max = Math.max(max, Number(items[i].creditValue) || 0, Number(items[i].debitValue) || 0);
  var scale = max > 0 ? (height - top - bottom) / max : 0;
  var group = width / count;
  var bar = Math.max(2, Math.min(28, group * 0.34));
  var root = svg("svg", { viewBox: "0 0 " + width + " " + height, role: "img" });
  root.appendChild(svg("line", { class: "axis", x1: 0, x2: width, y1: height - bottom + 0.5, y2: height - bottom + 0.5 }));
  root.appendChild(svg("line", { class: "axis", x1: 0, x2: width, y1: top + 0.5, y2: top + 0.5 }));
  var topLabel = svg("text", { x: 0, y: top - 3 });
  topLabel.textContent = numberFormat(object.locale).format(max);
  root.appendChild(topLabel);
  var every = Math.ceil(count / Math.max(1, Math.floor(width / 44)));
  for (var j = 0; j < count; ++j) {
    var item = items[j] || {};
    var centre = group * j + group / 2;
    var g = svg("g", {});
    var tip = svg("title", {});
    tip.textContent = String(labels[j]) + "\n" + label(object.strings, "Credit") + ": " + (item.creditSum || "") +
                      "\n" + label(object.strings, "Debit") + ": " + (item.debitSum || "") + "\n" +
                      (item.revenueTitle || "");
    g.appendChild(tip);
    var credit = Math.max(0, Number(item.creditValue) || 0) * scale;
    var debit = Math.max(0, Number(item.debitValue) || 0) * scale;
    g.appendChild(svg("rect", { class: "credit", x: centre - bar - 1, y: height - bottom - credit, width: bar,
                                height: credit, rx: 2 }));
    g.appendChild(svg("rect", { class: "debit", x: centre + 1, y: height - bottom - debit, width: bar,
                                height: debit, rx: 2 }));
    if (j % every === 0) {
      var text = svg("text", { x: centre, y: height - 6, "text-anchor": "middle" });
      text.textContent = String(labels[j]);
      g.appendChild(text);
    }
    root.appendChild(g);
  }
  host.appendChild(root);
}

function rankingList(entries, strings) {
  var list = el("ul", "ranking");
  entries = Array.isArray(entries) ? entries : [];
  if (entries.length === 0) {
    list.appendChild(el("li", "none", "–"));
    return list;
  }
  var max = 0;
  entries.forEach(function (entry) { max = Math.max(max, Number(entry.value) || 0); });
  entries.forEach(function (entry) {
    var mode = entry.mode === "others" || entry.mode === "unassigned" ? entry.mode : "";
    var row = el("li", mode);
    var name = el("span", "name", entry.title);
    name.title = String(entry.title || "");
    row.appendChild(name);
    row.appendChild(el("span", "sum", entry.sum));
    var track = el("span", "bar");
    var fill = el("i");
    fill.style.width = (max > 0 ? Math.max(0, (Number(entry.value) || 0) / max * 100) : 0) + "%";
    track.appendChild(fill);
    row.appendChild(track);
    list.appendChild(row);
  });
  return list;
}

function drawSection(id, section, heading, contactsKey, categoriesKey, strings) {
  var host = document.getElementById(id);
  host.textContent = "";
  section = section || {};
  host.appendChild(el("h2", "", label(strings, heading)));
  var facts = el("dl", "facts");
  var add = function (term, value) {
    facts.appendChild(el("dt", "", term));
    var dd = el("dd");
    if (value instanceof Node)
      dd.appendChild(value);
    else
      dd.textContent = value === undefined || value === null || value === "" ? "–" : String(value);
    facts.appendChild(dd);
  };
  add(label(strings, "Info"), range(section.minDate, section.maxDate) || "–");
  add("#", section.count);
  add(label(strings, "Total"), section.gross);
  add(label(strings, "Net"), section.net);
  add(label(strings, "Tax"), taxLines(section.tax));
  host.appendChild(facts);
  host.appendChild(el("h3", "", label(strings, contactsKey)));
  host.appendChild(rankingList(section.sender, strings));
  host.appendChild(el("h3", "", label(strings, categoriesKey)));
  host.appendChild(rankingList(section.category, strings));
}

// A sum wider than its card (millions in a narrow pane) gets a smaller type rather than running past the card's
// edge or losing digits to an ellipsis.
function fitValues() {
  document.querySelectorAll(".card .value:not(.lines)").forEach(function (box) {
    box.style.fontSize = "";
    var size = parseFloat(getComputedStyle(box).fontSize) || 18;
    while (box.scrollWidth > box.clientWidth && size > 10) {
      size -= 1;
      box.style.fontSize = size + "px";
    }
  });
}

function render() {
  var object = dashboard.object;
  if (!object)
    return;
  var strings = object.strings || {};
  document.getElementById("title").textContent = String(object.title || "");
  var when = range(object.minDate, object.maxDate);
  document.getElementById("range").textContent = when ? when + " · " + object.count : String(object.count || 0);
  var totals = document.getElementById("totals");
  totals.textContent = "";
  totals.appendChild(card(label(strings, "Total") + (object.currency ? " (" + object.currency + ")" : ""), object.gross));
  totals.appendChild(card(label(strings, "Net"), object.net));
  totals.appendChild(card(label(strings, "Tax"), object.tax, true));
  totals.appendChild(card(label(strings, "Credit"), object.credit ? object.credit.gross : ""));
  totals.appendChild(card(label(strings, "Debit"), object.debit ? object.debit.gross : ""));
  fitValues();
  var note = document.getElementById("notInSums");
  note.textContent = typeof object.notInSums === "string" ? object.notInSums : "";
  note.hidden = note.textContent.length === 0;
  document.getElementById("chartTitle").textContent = String((object.barChart || {}).title || "");
  var legend = document.getElementById("legend");
  legend.textContent = "";
  var swatch = function (key, colour) {
    var span = el("span", "", label(strings, key));
    span.style.setProperty("--swatch", colour);
    legend.appendChild(span);
  };
  swatch("Credit", "var(--credit)");
  swatch("Debit", "var(--debit)");
  drawChart(object);
  drawSection("credit", object.credit, "Credit", "Contacts (Credit)", "Categories (Credit)", strings);
  drawSection("debit", object.debit, "Debit", "Contacts (Debit)", "Categories (Debit)", strings);
}

function setRepresentedObject(object) {
  dashboard.object = object && typeof object === "object" ? object : null;
  render();
  document.documentElement.dataset.rendered = String((Number(document.documentElement.dataset.rendered) || 0) + 1);
}

function setTheme(dark) {
  document.documentElement.dataset.theme = dark ? "dark" : "light";
}

// The cards are fitted again whenever they change width: the window resized, the page's scroll bar come or gone.
// Fitted a frame later, so the new sizes are not a change inside the observer's own turn.
document.addEventListener("DOMContentLoaded", function () {
  new ResizeObserver(function () { requestAnimationFrame(fitValues); }).observe(document.getElementById("totals"));
});

window.addEventListener("resize", function () {
  if (dashboard.object)
    drawChart(dashboard.object);
});

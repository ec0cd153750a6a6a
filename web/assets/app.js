// The pages' few behaviours: tables sorted by a click on a heading, the
// search's "more" adding the next hits in place, and the tree's open all
// and close all. The pages work without it.
"use strict";

function cellKey(row, column) {
  const cell = row.cells[column];
  if (!cell) return "";
  const value = cell.getAttribute("data-value");
  return value !== null ? Number(value) : cell.textContent.trim().toLowerCase();
}

function sortBy(table, column, heading) {
  const body = table.tBodies[0];
  const ascending = heading.getAttribute("aria-sort") !== "ascending";
  for (const other of table.tHead.rows[0].cells) other.removeAttribute("aria-sort");
  heading.setAttribute("aria-sort", ascending ? "ascending" : "descending");
  const rows = Array.from(body.rows);
  rows.sort((a, b) => {
    const x = cellKey(a, column), y = cellKey(b, column);
    const order = x < y ? -1 : x > y ? 1 : 0;
    return ascending ? order : -order;
  });
  for (const row of rows) body.appendChild(row);
}

function makeSortable(table) {
  if (!table.tHead) return;
  Array.from(table.tHead.rows[0].cells).forEach((heading, column) => {
    if (heading.textContent.trim() === "") return;
    heading.classList.add("sorts");
    heading.tabIndex = 0;
    heading.addEventListener("click", () => sortBy(table, column, heading));
    heading.addEventListener("keydown", (event) => {
      if (event.key === "Enter" || event.key === " ") { event.preventDefault(); sortBy(table, column, heading); }
    });
  });
}

// "more": the next page of the search, its rows moved into this table.
function moreHits(link) {
  link.addEventListener("click", async (event) => {
    event.preventDefault();
    link.textContent = "Loading...";
    try {
      const reply = await fetch(link.href, { credentials: "same-origin" });
      const page = new DOMParser().parseFromString(await reply.text(), "text/html");
      const rows = page.querySelectorAll("#results tbody tr");
      const body = document.querySelector("#results tbody");
      for (const row of rows) body.appendChild(document.importNode(row, true));
      const status = page.getElementById("status");
      if (status) document.getElementById("status").replaceWith(document.importNode(status, true));
      const next = page.getElementById("more");
      if (next) { link.href = next.href; link.textContent = "More"; } else { link.remove(); }
    } catch (error) {
      link.textContent = "More (failed; try again)";
    }
  });
}

document.addEventListener("DOMContentLoaded", () => {
  document.querySelectorAll("table.sortable").forEach(makeSortable);
  const more = document.getElementById("more");
  if (more) moreHits(more);
  const setAll = (open) => document.querySelectorAll(".tree details").forEach((d) => { d.open = open; });
  const openAll = document.getElementById("open-all"), closeAll = document.getElementById("close-all");
  if (openAll) openAll.addEventListener("click", () => setAll(true));
  if (closeAll) closeAll.addEventListener("click", () => setAll(false));
});

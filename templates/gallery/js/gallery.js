// The enlarged view of the exhibition: a click on a thumbnail (a.fb) shows the large image over
// the page, with its caption; arrows, swipes and the keyboard step through the page's pictures,
// Esc or a click beside the picture closes it. Works from the disk as from a server.
(function () {
  "use strict";
  var links = Array.prototype.slice.call(document.querySelectorAll("a.fb"));
  if (!links.length) return;
  var current = -1;
  var viewer = document.createElement("div");
  viewer.className = "ex-viewer";
  viewer.hidden = true;
  viewer.setAttribute("role", "dialog");
  viewer.innerHTML = '<button type="button" class="ex-close" title="Закрыть">&times;</button>' +
    '<button type="button" class="ex-left" title="Предыдущая">&lsaquo;</button>' +
    '<img alt=""><p></p>' +
    '<button type="button" class="ex-right" title="Следующая">&rsaquo;</button>';
  document.body.appendChild(viewer);
  var picture = viewer.querySelector("img");
  var caption = viewer.querySelector("p");

  function show(i) {
    current = (i + links.length) % links.length;
    picture.src = links[current].getAttribute("href");
    caption.textContent = links[current].getAttribute("title") || "";
    viewer.hidden = false;
  }
  function close() { viewer.hidden = true; current = -1; }

  links.forEach(function (a, i) {
    a.addEventListener("click", function (e) { e.preventDefault(); show(i); });
  });
  viewer.querySelector(".ex-close").addEventListener("click", close);
  viewer.querySelector(".ex-left").addEventListener("click", function (e) { e.stopPropagation(); show(current - 1); });
  viewer.querySelector(".ex-right").addEventListener("click", function (e) { e.stopPropagation(); show(current + 1); });
  viewer.addEventListener("click", function (e) { if (e.target === viewer) close(); });
  document.addEventListener("keydown", function (e) {
    if (viewer.hidden) return;
    if (e.key === "Escape") close();
    else if (e.key === "ArrowLeft") show(current - 1);
    else if (e.key === "ArrowRight") show(current + 1);
  });
  var startX = null;
  viewer.addEventListener("touchstart", function (e) { startX = e.touches[0].clientX; }, { passive: true });
  viewer.addEventListener("touchend", function (e) {
    if (startX === null) return;
    var dx = e.changedTouches[0].clientX - startX;
    if (Math.abs(dx) > 40) show(current + (dx < 0 ? 1 : -1));
    startX = null;
  });
  if (links.length < 2) {
    viewer.querySelector(".ex-left").hidden = true;
    viewer.querySelector(".ex-right").hidden = true;
  }
})();

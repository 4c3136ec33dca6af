(function () {
  var theme = 'light';
  try {
    var stored = localStorage.getItem('theme');
    theme = stored ? stored : matchMedia('(prefers-color-scheme: dark)').matches ? 'dark' : 'light';
  } catch (e) {
    theme = 'light';
  }
  document.documentElement.setAttribute('data-theme', theme);
})();
